// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace sc {

class TKProgressSink;

// Runs the import of a finished take inside the progress window titled
// `title`, with a task line of the same text: the import's bar, its error
// lines and Cancel. The encoding of the recorded sound runs on a worker
// thread; the project itself is changed on this thread. Answers the
// import's result; false when the user cancelled.
bool runTakeImport(const QString& title, const std::function<bool(TKProgressSink&)>& import);

} // namespace sc
