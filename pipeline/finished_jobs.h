#pragma once
// What step 4 keeps of a build run that did not finish. Each job whose
// compiler ended with exit code 0 gets a line in build\obj\finished_jobs.txt:
// the digest of everything its compile could read, and the size and digest of
// the object as the compiler left it. A later run keeps that object only when
// all of it holds again; anything else compiles the job again.
#include <cstdio>
#include <string>
#include <vector>

#include "pipeline/compile_jobs.h"
#include "pipeline/workspace.h"

inline constexpr char kFinishedJobsFile[] = "finished_jobs.txt";

// What every compile of this build can read besides its command line: the
// launcher's own executable, the compilers (the size and write time of every
// file under toolchain\gcc) and the content of every file in the include
// folders, which hold every job's source too. Empty when any of it could not be
// read, or a folder of it not listed: then no object can be proven good.
std::string compile_inputs_digest(const Workspace& ws);

// A job's key: its command line and the inputs that all jobs share.
std::string job_key(const std::string& command_line, const std::string& inputs_digest);

// What the record says of one object; an empty digest: its last job failed.
struct FinishedJob {
  std::string name;  // the object's file name in build\obj
  std::string key;
  unsigned long long size = 0;
  std::string digest;
};

// The record's lines. Each begins with a check of the rest of it, so that a line
// cut short, torn or filled with zeros by a power loss reads as no line at all.
std::string finished_line(const FinishedJob& job);
std::string failed_line(const std::string& object_name);

// The record's text read: the last line of each object that holds, sorted by name.
std::vector<FinishedJob> read_finished_jobs(const std::string& text);

// Whether the object at path is the one the record vouches for: the same size,
// then the same content.
bool object_is_whole(const std::string& path, const FinishedJob& job);

// For each job of the ordered list, whether its object is kept: the record's
// text holds it under this run's key, and the object on the disk is whole.
// Nothing is kept with an empty inputs_digest.
std::vector<bool> kept_jobs(const JobList& list, const CompileCommands& commands, const std::string& inputs_digest,
                            const std::string& record_text);

std::string finished_jobs_path(const std::string& obj_dir);

// The record open for the whole step: for appending after the text it held,
// or emptied first when fresh (a forced build trusts no line of it); null when
// it cannot be opened, and then this run's jobs are not kept for the next.
FILE* open_finished_jobs(const std::string& obj_dir, const std::string& record_text, bool fresh);

// Appends the line of a job that has just ended.
void note_finished(FILE* record, const JobList& list, const CompileJob& job, const std::string& key);
void note_failed(FILE* record, const JobList& list, const CompileJob& job);
