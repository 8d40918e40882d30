/* list_entry on the member named by LIST_ENTRY_MEMBER: compiles for a list_elem, and must not
 * compile for a member of any other type, as C and as C++. */
#include "list.h"

struct record {
  int key;
  struct list_elem elem;
};

struct record *record_of(struct list_elem *elem) {
  return list_entry(elem, struct record, LIST_ENTRY_MEMBER);
}
