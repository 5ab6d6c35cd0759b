// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/continue_button.h"

namespace sc {

class TKStream;

// The continue settings as balloon and note records store them: first the
// button (on, border, fill and text colours, caption), then from 8.0 on the
// band and font (use-text, mode, band colour and opacity byte, roll-over
// colour and opacity byte, font name, size, bold, italic). The readers
// fill `settings` whatever they read; callers apply it once the stream has
// not failed.
void writeContinueButtonFields(TKStream& stream, const TKContinueSettings& settings);
void writeContinueBandFields(TKStream& stream, const TKContinueSettings& settings);
void readContinueButtonFields(TKStream& stream, TKContinueSettings& settings);
void readContinueBandFields(TKStream& stream, TKContinueSettings& settings);
// What a record older than 8.0 means for the band fields: no use of the
// text, the attached button, Tahoma 8 without bold or italic; the band
// colours keep their values.
void setContinueBandFieldsOfOldRecords(TKContinueSettings& settings);

} // namespace sc
