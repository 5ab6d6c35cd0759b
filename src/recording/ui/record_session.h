// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace sc {

struct CaptureEnvironment;
class TKProject;
class TTextTemplate;

// Runs one recording session with the capture window over `parent`: the
// user picks the area, records, and the finished take is imported into the
// project inside the progress window. The program's action text templates
// decide which clicks make marks and describe them. Returns true when
// something was recorded and imported. In insert mode the take adds scenes
// to a movie that keeps its size. environment null: the desktop's.
bool recordIntoProject(TKProject& project, QWidget* parent,
                       const TTextTemplate* templates = nullptr, bool insertMode = false,
                       const CaptureEnvironment* environment = nullptr);

} // namespace sc
