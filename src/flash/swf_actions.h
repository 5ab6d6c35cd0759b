// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"

#include <cstdint>
#include <string>

namespace sc {

class FSWFStream;

// An action record of a DoAction tag.
class FActionRecord {
public:
    virtual ~FActionRecord() = default;
    virtual void writeToStream(FSWFStream& stream) const = 0;
};

// ActionPush (0x96) of one string (type 0) or one Boolean (type 5).
class FActionPush : public FActionRecord {
public:
    static constexpr uint8_t kTypeString = 0;
    static constexpr uint8_t kTypeBoolean = 5;

    explicit FActionPush(std::string text);
    static FActionPush createBoolean(bool value);

    const FString& text() const { return m_text; }

    void writeToStream(FSWFStream& stream) const override;

private:
    FActionPush() = default;

    uint8_t m_type = kTypeString;
    FString m_text;
    bool m_boolean = false;
};

// ActionSetVariable: the single byte 0x1D.
class FActionSetVariable : public FActionRecord {
public:
    void writeToStream(FSWFStream& stream) const override;
};

} // namespace sc
