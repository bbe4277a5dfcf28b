#pragma once

#include "runtime/Array.h"

namespace NSStringTaskPaper {
// Reads a TaskPaper outline: "Project:" lines and "- title @tag(value) @tag" tasks. The result is the
// projects in order of appearance, each a mutable dictionary with "title" (absent for the project that
// collects the tasks before the first project line) and "tasks"; a task is a mutable dictionary of its
// tags (name to value) and "title". Notes and blank lines are ignored.
Orvex::RefPtr<Orvex::Array> parseTaskPaper(const Orvex::String&);
} // namespace NSStringTaskPaper
