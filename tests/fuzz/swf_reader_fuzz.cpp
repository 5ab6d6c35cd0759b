// SPDX-License-Identifier: GPL-3.0-or-later
// Parses arbitrary bytes as a SWF movie or tag file, then renumbers, patches
// and writes every tag the way a merge does.
#include "flash/swf_bit_writer.h"
#include "flash/swf_merge.h"
#include "flash/swf_movie.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sc::TKP_Parser parser;
    parser.loadFromBytes(data, size, sc::TKP_Form::TagFile);

    sc::FObjCollection movie;
    sc::ConversionList list;
    for (const auto& tag : parser.tags()) {
        if (auto* place = dynamic_cast<sc::TKP_TagPlaceObject2*>(tag.get())) {
            sc::TKP_Transform t;
            place->readTransform(t);
            sc::TKP_PlacementMatrix m;
            sc::readPlaceObjectMatrix(*place, m);
        }
        sc::setShapeLineWidth(*tag, 3);
        sc::setShapeLineColor(*tag, 0x112233);
        sc::setShapeFillColor(*tag, 0x445566);
        tag->remapCharacterIds(list, movie);
        tag->replaceFont(1, 12, 0xFF102030);
        tag->setPlacement(2, 3);
    }
    sc::FSWFStream out;
    parser.writeToStream(out);
    out.toBytes();
    return 0;
}
