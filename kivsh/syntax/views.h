// Typed views of the lists of the parser's tree (the project's list.hpp over the C lists), for
// walking it by record rather than by casting list elements.
#pragma once

#include <iterator>

#include "list.hpp"
#include "syntax/tree.h"

using and_or_list = echolog::list_view<and_or, &and_or::elem>;
using pipeline_list = echolog::list_view<pipeline, &pipeline::elem>;
using command_list = echolog::list_view<command, &command::elem>;
using word_list = echolog::list_view<word, &word::elem>;
using redirection_list = echolog::list_view<redirection, &redirection::elem>;
using clause_list = echolog::list_view<clause, &clause::elem>;

// The one record of `records`, or null when it has none or more than one.
template <class View> auto *only_record(View records) {
  auto first = records.begin();
  return first != records.end() && std::next(first) == records.end() ? &*first : nullptr;
}
