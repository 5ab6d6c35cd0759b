// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_actions.h"

#include "flash/swf_bit_writer.h"

namespace sc {

namespace {
constexpr uint8_t kActionPush = 0x96;
constexpr uint8_t kActionSetVariable = 0x1D;
} // namespace

FActionPush::FActionPush(std::string text) : m_type(kTypeString), m_text(std::move(text)) {}

// Goes through the private default constructor, since the public one makes a string push.
FActionPush FActionPush::createBoolean(bool value) {
    FActionPush push;
    push.m_type = kTypeBoolean;
    push.m_boolean = value;
    return push;
}

void FActionPush::writeToStream(FSWFStream& stream) const {
    stream.writeByte(kActionPush);
    if (m_type == kTypeBoolean) {
        // The length counts what follows it: the type byte and the value byte. A string of length
        // 5 is announced as 7 in the same way.
        stream.writeWord(2);
        stream.writeByte(m_type);
        stream.writeByte(m_boolean ? 1 : 0);
        return;
    }
    // Type byte and terminator come on top of the text; the length is 16-bit.
    stream.writeU16Checked(int64_t(m_text.getLength()) + 2, "ActionPush length");
    stream.writeByte(m_type);
    m_text.writeToStream(stream, true);
}

// Action codes below 0x80 carry no length field, so the code byte is the whole record.
void FActionSetVariable::writeToStream(FSWFStream& stream) const {
    stream.writeByte(kActionSetVariable);
}

} // namespace sc
