// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_tag.h"

#include "flash/swf_movie.h"

namespace sc {

FDT::FDT(FObjCollection& movie) : m_id(movie.nextCharacterId()) {}

} // namespace sc
