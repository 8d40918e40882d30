/* A shared object whose kiv_module is one pointer, far smaller than a descriptor. */
void *kiv_module = 0;
