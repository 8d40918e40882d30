/* A shared object that is not a kiv plugin: it has no kiv_module. */
int not_a_plugin(void) {
  return 0;
}
