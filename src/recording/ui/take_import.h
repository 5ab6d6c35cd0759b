// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace sc {

class TKProgressSink;
class TKProject;

// Runs the import of a finished take as a job inside the progress window
// titled `title`, with a task line of the same text: the import's bar, its
// error lines and Cancel. The import runs on the job's worker; the calls the
// project makes to its host meanwhile are carried out on this thread.
// Answers the import's result; false when the user cancelled.
bool runTakeImport(const QString& title, const std::function<bool(TKProgressSink&)>& import,
                   TKProject* project = nullptr);

} // namespace sc
