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

// The command that is all of `tree`: one pipeline of one command, run in the foreground and not
// negated; null when the tree holds anything else.
inline command *sole_command(list *tree) {
  and_or *only = only_record(and_or_list(*tree));
  if (only == nullptr || only->background)
    return nullptr;
  pipeline *line = only_record(pipeline_list(only->pipelines));
  return line != nullptr && !line->negated ? only_record(command_list(line->commands)) : nullptr;
}
