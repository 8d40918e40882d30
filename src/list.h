/* Intrusive doubly linked lists with head and tail sentinels.
 *
 * A record joins a list through a `struct list_elem` embedded in it, and `list_entry` gets from
 * the element back to the record. The library never allocates, copies or frees: it only rewrites
 * links. Every precondition is checked on every call, and a violated one aborts the process with
 * the C library's assertion report, naming the operation that made the check. */
#ifndef ECHOLOG_LIST_H
#define ECHOLOG_LIST_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The link record. `prev` is null only in a head sentinel, `next` only in a tail sentinel. */
struct list_elem {
  struct list_elem *prev;
  struct list_elem *next;
};

/* A list: two sentinels, never members. No element count is stored. */
struct list {
  struct list_elem head;
  struct list_elem tail;
};

/* The STRUCT whose list_elem field MEMBER is at LIST_ELEM, which may be const (the result is not:
 * keep constness by assigning it to a const pointer). The sizeof terms evaluate nothing; they only
 * refuse to compile unless MEMBER is a list_elem field. */
#define list_entry(LIST_ELEM, STRUCT, MEMBER)                                                      \
  ((STRUCT *)((char *)(LIST_ELEM) + 0 * sizeof(&((STRUCT *)0)->MEMBER == (LIST_ELEM)) +            \
              0 * LIST_ELEM_MEMBER_CHECK(STRUCT, MEMBER) - offsetof(STRUCT, MEMBER)))
#ifdef __cplusplus
#define LIST_ELEM_MEMBER_CHECK(STRUCT, MEMBER) 0 /* the comparison above is an error in C++ */
#else
/* C only warns of comparing distinct pointer types; a _Generic that matches nothing is an error. */
#define LIST_ELEM_MEMBER_CHECK(STRUCT, MEMBER)                                                     \
  sizeof(_Generic(&((STRUCT *)0)->MEMBER, struct list_elem * : 0, const struct list_elem * : 0))
#endif

/* True when `a` orders strictly before `b`; `aux` is the caller's, passed through unchanged. */
typedef bool list_less_func(const struct list_elem *a, const struct list_elem *b, void *aux);

/* Traversal. Forward: list_begin, list_next, until list_end. Backward: list_rbegin, list_prev,
 * until list_rend. */
void list_init(struct list *list);                   /* forgets any members without touching them */
struct list_elem *list_begin(struct list *list);     /* first member, or the tail sentinel */
struct list_elem *list_next(struct list_elem *elem); /* elem: a head sentinel or a member */
struct list_elem *list_end(struct list *list);       /* the tail sentinel */
struct list_elem *list_rbegin(struct list *list);    /* last member, or the head sentinel */
struct list_elem *list_prev(struct list_elem *elem); /* elem: a member or a tail sentinel */
struct list_elem *list_rend(struct list *list);      /* the head sentinel */
struct list_elem *list_head(struct list *list);      /* the head sentinel */
struct list_elem *list_tail(struct list *list);      /* the tail sentinel */
size_t list_size(struct list *list);                 /* walks the list: linear time */
bool list_empty(struct list *list);

/* Modification. Constant time but for list_reverse; elements stay the caller's. A removed or
 * popped element keeps its old links, so the checks cannot tell it from a member. */
void list_insert(struct list_elem *before, struct list_elem *elem); /* elem's old links unread */
/* Moves [first, last) out of its list to just before `before`; `before` may be `last`, or the
 * element just ahead of `first`, but not inside the range. */
void list_splice(struct list_elem *before, struct list_elem *first, struct list_elem *last);
void list_push_front(struct list *list, struct list_elem *elem);
void list_push_back(struct list *list, struct list_elem *elem);
struct list_elem *list_remove(struct list_elem *elem); /* returns the element that followed */
struct list_elem *list_pop_front(struct list *list);
struct list_elem *list_pop_back(struct list *list);
struct list_elem *list_front(struct list *list); /* the list must not be empty */
struct list_elem *list_back(struct list *list);  /* the list must not be empty */
void list_reverse(struct list *list);

/* Ordered operations, by a strict weak order `less`. */
/* Stable in-place natural merge sort: no allocation, constant extra space, linear when sorted. */
void list_sort(struct list *list, list_less_func *less, void *aux);
/* Inserts `elem` into a sorted list after every member equal to it. */
void list_insert_ordered(struct list *list, struct list_elem *elem, list_less_func *less,
                         void *aux);
/* Keeps the first of each run of adjacent equal members; the others are removed and, when
 * `duplicates` is not null, appended to it in their order. `duplicates` must not be `list`. */
void list_unique(struct list *list, struct list *duplicates, list_less_func *less, void *aux);
/* The first of the largest (smallest) members, or list_end when the list is empty. */
struct list_elem *list_max(struct list *list, list_less_func *less, void *aux);
struct list_elem *list_min(struct list *list, list_less_func *less, void *aux);

#ifdef __cplusplus
}
#endif

#endif
