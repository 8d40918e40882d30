// The default place of the history: a folder in which each machine appends only to a file of its
// own, named by an id made once for the machine, and from which a session reads every file. The
// id is kept beside the folder, not in it, so that a sync of the folder never carries one machine's
// id to another: each machine keeps writing only its own file, and no file has two writers.
#pragma once

#include <string>
#include <vector>

// The file of this machine in `folder` (which ends in '/'): "history-ID", with the id read from
// `id_path`, or made and kept there when it holds none yet. "" with errno set when the id can be
// neither read nor made.
std::string history_machine_file(const std::string &folder, const std::string &id_path);

// The files of `folder` a session reads besides `own`, in name order: every regular file whose
// name is not hidden (a sync tool's temporary files are) and does not hold `temporary` (a trim's).
std::vector<std::string> history_folder_files(const std::string &folder, const std::string &own,
                                              const char *temporary);
