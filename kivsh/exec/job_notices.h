// What kivsh tells the user of its jobs at a terminal: those that ended or stopped, and how a
// foreground job ended.
#pragma once

#include <string>

#include "exec/job_table.h"

// Before a prompt, with job control: announces the jobs that ended or stopped since they were last
// shown ("[1]+  Done                    sleep 1"), and forgets the ended ones.
void jobs_notify();

// As jobs_notify, but gives the notices (a line each) instead of writing them, for a prompt that
// shows them below the line being typed: a stopped job's notice then follows on the next line.
std::string jobs_news();

// After a foreground job was waited for: announces it stopped (with the other jobs' news), or
// reports the signal that killed it ("Killed"; not SIGINT or SIGPIPE). Returns the status $? shows.
int job_conclude_foreground(job &j);
