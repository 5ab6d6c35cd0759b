// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/fast_inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace sc {

namespace {

// A decoding table entry: bits 0-4 the bits this level consumes, 5-8 the extra
// bits of a length or distance (for a subtable pointer: the subtable's index
// bits), 9-12 flags, 16-31 the value (literal, base length, base distance,
// code-length symbol, or the subtable's first entry).
constexpr uint32_t kLiteral = 1u << 9;
constexpr uint32_t kSubtable = 1u << 10;
constexpr uint32_t kEndOfBlock = 1u << 11;
constexpr uint32_t kInvalid = 1u << 12;

constexpr uint32_t entry(uint32_t value, uint32_t extraBits, uint32_t flags = 0) {
    return value << 16 | extraBits << 5 | flags;
}

constexpr unsigned kLitlenBits = 10;
constexpr unsigned kDistBits = 8;
constexpr unsigned kPrecodeBits = 7;
constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kLitlenSymbols = 288;
constexpr unsigned kDistSymbols = 32;
constexpr unsigned kPrecodeSymbols = 19;
// Main table plus, at most, one subtable of the longest codes per symbol.
constexpr size_t kLitlenTableSize =
    (size_t(1) << kLitlenBits) + kLitlenSymbols * (size_t(1) << (kMaxCodeLength - kLitlenBits));
constexpr size_t kDistTableSize =
    (size_t(1) << kDistBits) + kDistSymbols * (size_t(1) << (kMaxCodeLength - kDistBits));
constexpr size_t kPrecodeTableSize = size_t(1) << kPrecodeBits;

// The longest match and the most a 16-byte copy writes past it.
constexpr size_t kMaxMatch = 258;
constexpr size_t kCopyOverrun = 16;
// Output checksummed at a time, small enough to be still in the cache.
constexpr size_t kChecksumChunk = 64 * 1024;
// Bits one match needs at most: code, length extra, distance code and extra.
constexpr unsigned kMatchBits = 15 + 5 + 15 + 13;

constexpr std::array<uint32_t, kLitlenSymbols> litlenEntries() {
    constexpr uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<uint32_t, kLitlenSymbols> e{};
    for (unsigned s = 0; s < 256; ++s)
        e[s] = entry(s, 0, kLiteral);
    e[256] = entry(0, 0, kEndOfBlock);
    for (unsigned s = 257; s < 286; ++s)
        e[s] = entry(base[s - 257], extra[s - 257]);
    e[286] = e[287] = entry(0, 0, kInvalid);
    return e;
}

constexpr std::array<uint32_t, kDistSymbols> distEntries() {
    constexpr uint16_t base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    std::array<uint32_t, kDistSymbols> e{};
    for (unsigned s = 0; s < 30; ++s)
        e[s] = entry(base[s], s < 4 ? 0 : s / 2 - 1);
    e[30] = e[31] = entry(0, 0, kInvalid);
    return e;
}

constexpr std::array<uint32_t, kPrecodeSymbols> precodeEntries() {
    std::array<uint32_t, kPrecodeSymbols> e{};
    for (unsigned s = 0; s < kPrecodeSymbols; ++s)
        e[s] = entry(s, 0);
    return e;
}

constexpr auto kLitlenEntries = litlenEntries();
constexpr auto kDistEntries = distEntries();
constexpr auto kPrecodeEntries = precodeEntries();

// Fills a decoding table for the codeword lengths lens[0, n): the main table
// of 2^bits entries indexed by the next bits of the stream, then subtables for
// longer codes. As zlib: an over-subscribed set is refused, and an incomplete
// one too, except a single code of length 1 (and no code at all, where every
// entry is invalid) outside the code-length code.
//
// Codes are placed in canonical order, their bit-reversed codewords counted
// up directly; the entries of the codes of one length are written once into
// the part of the table those lengths index, which is then doubled for the
// next length.
bool buildTable(const uint8_t* lens, unsigned n, const uint32_t* symbols, unsigned bits,
                uint32_t* table, size_t tableSize, bool codeLengthCode) {
    unsigned count[kMaxCodeLength + 1] = {};
    for (unsigned s = 0; s < n; ++s)
        ++count[lens[s]];
    count[0] = 0;
    int left = 1;
    unsigned maxLength = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
        left = left * 2 - int(count[len]);
        if (left < 0)
            return false;
        if (count[len])
            maxLength = len;
    }
    const size_t mainSize = size_t(1) << bits;
    if (left > 0) {
        if (codeLengthCode || maxLength > 1)
            return false;
        // No code, or a single code of length 1 (codeword 0).
        std::fill(table, table + mainSize, kInvalid);
        for (unsigned s = 0; s < n; ++s)
            if (lens[s])
                for (size_t i = 0; i < mainSize; i += 2)
                    table[i] = symbols[s] | 1;
        return true;
    }

    // The used symbols sorted by length, then by value.
    unsigned offset[kMaxCodeLength + 2] = {};
    for (unsigned len = 1; len <= kMaxCodeLength; ++len)
        offset[len + 1] = offset[len] + count[len];
    uint16_t sorted[kLitlenSymbols];
    for (unsigned s = 0; s < n; ++s)
        if (lens[s])
            sorted[offset[lens[s]]++] = uint16_t(s);
    const uint16_t* sym = sorted;

    // Next bit-reversed codeword of length len after `c` (not all ones).
    auto advance = [](unsigned c, unsigned len) {
        const unsigned ones = (1u << len) - 1;
        const unsigned bit = 1u << (31 - __builtin_clz(c ^ ones));
        return (c & (bit - 1)) | bit;
    };
    auto doubleTo = [&](size_t& end, unsigned len) {
        for (; (size_t(1) << len) > end; end <<= 1)
            std::memcpy(table + end, table, end * sizeof(uint32_t));
    };

    unsigned codeword = 0;
    unsigned len = 1;
    while (count[len] == 0)
        ++len;
    size_t end = size_t(1) << std::min(len, bits);
    while (len <= bits) {
        for (unsigned k = count[len]; k > 0; --k) {
            table[codeword] = symbols[*sym++] | len;
            if (codeword == (1u << len) - 1) { // the last codeword
                doubleTo(end, bits);
                return true;
            }
            codeword = advance(codeword, len);
        }
        do {
            if (++len > kMaxCodeLength)
                return false;
        } while (count[len] == 0);
        doubleTo(end, std::min(len, bits));
    }
    unsigned remaining = count[len];

    // Longer codes: one subtable per prefix of `bits` bits, as large as the
    // codes sharing that prefix need to fill it completely.
    const unsigned mask = (1u << bits) - 1;
    unsigned prefix = ~0u;
    size_t subStart = 0;
    size_t subEnd = mainSize;
    for (;;) {
        if ((codeword & mask) != prefix) {
            prefix = codeword & mask;
            subStart = subEnd;
            unsigned subBits = len - bits;
            unsigned used = remaining;
            while (used < (1u << subBits)) {
                ++subBits;
                if (bits + subBits > kMaxCodeLength)
                    return false;
                used = (used << 1) + count[bits + subBits];
            }
            subEnd = subStart + (size_t(1) << subBits);
            if (subEnd > tableSize)
                return false;
            table[prefix] = entry(uint32_t(subStart), subBits, kSubtable) | bits;
        }
        const uint32_t e = symbols[*sym++] | (len - bits);
        for (size_t i = subStart + (codeword >> bits); i < subEnd; i += size_t(1) << (len - bits))
            table[i] = e;
        if (codeword == (1u << len) - 1)
            return true;
        codeword = advance(codeword, len);
        --remaining;
        while (remaining == 0) {
            if (++len > kMaxCodeLength)
                return false;
            remaining = count[len];
        }
    }
}

struct FixedTables {
    std::array<uint32_t, kLitlenTableSize> litlen{};
    std::array<uint32_t, kDistTableSize> dist{};
    FixedTables() {
        uint8_t lens[kLitlenSymbols];
        std::fill(lens, lens + 144, 8);
        std::fill(lens + 144, lens + 256, 9);
        std::fill(lens + 256, lens + 280, 7);
        std::fill(lens + 280, lens + 288, 8);
        buildTable(lens, kLitlenSymbols, kLitlenEntries.data(), kLitlenBits, litlen.data(),
                   litlen.size(), false);
        std::fill(lens, lens + kDistSymbols, 5);
        buildTable(lens, kDistSymbols, kDistEntries.data(), kDistBits, dist.data(), dist.size(),
                   false);
    }
};

const FixedTables& fixedTables() {
    static const FixedTables tables;
    return tables;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// LSB-first bit reader. Bits of `buf` above `left` are either zero or the
// stream's next bits, so refills may OR whole words in again.
struct BitReader {
    const uint8_t* next;
    const uint8_t* end;
    uint64_t buf = 0;
    unsigned left = 0;
    // Zero bytes added past the end of the input; consuming them means the
    // stream was truncated.
    unsigned overread = 0;

    void refillFast() { // needs 8 bytes of input
        buf |= load64(next) << left;
        next += (63 - left) >> 3;
        left |= 56;
    }
    void refillSlow() {
        while (left <= 56) {
            uint64_t byte = 0;
            if (next < end)
                byte = *next++;
            else
                ++overread;
            buf |= byte << left;
            left += 8;
        }
    }
    void need(unsigned n) {
        if (left >= n)
            return;
        if (end - next >= 8)
            refillFast();
        else
            refillSlow();
    }
    uint32_t take(unsigned n) {
        const auto v = uint32_t(buf & ((uint64_t(1) << n) - 1));
        buf >>= n;
        left -= n;
        return v;
    }
    bool truncated() const { return overread > 8 || left < overread * 8; }
    // Drops the bits up to the next byte and hands the whole bytes still in
    // the buffer back to the input.
    bool toByteBoundary() {
        take(left & 7);
        const unsigned bytes = left / 8;
        if (bytes < overread)
            return false;
        next -= bytes - overread;
        buf = 0;
        left = 0;
        overread = 0;
        return true;
    }
};

inline uint32_t lookup(const uint32_t* table, unsigned bits, BitReader& in) {
    uint32_t e = table[in.buf & ((1u << bits) - 1)];
    if (e & kSubtable) {
        in.buf >>= bits;
        in.left -= bits;
        e = table[(e >> 16) + (in.buf & ((1u << ((e >> 5) & 15)) - 1))];
    }
    const unsigned n = e & 31;
    in.buf >>= n;
    in.left -= n;
    return e;
}

// Copies a match of `len` bytes from `dist` bytes back, 16 bytes a store; may
// write up to 15 bytes past the match.
inline void copyMatch(uint8_t* dst, size_t dist, size_t len) {
    uint8_t* const end = dst + len;
    const uint8_t* src = dst - dist;
    if (dist >= 16) {
        do {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < end);
        return;
    }
    // A repeating pattern: 16 bytes of it, stored at a multiple of its period.
    uint8_t pattern[16];
    if (dist == 1) {
        std::memset(pattern, *src, 16);
    } else if (dist == 4) {
        std::memcpy(pattern, src, 4);
        std::memcpy(pattern + 4, pattern, 4);
        std::memcpy(pattern + 8, pattern, 8);
    } else {
        for (size_t k = 0; k < dist; ++k)
            pattern[k] = src[k];
        for (size_t k = dist; k < 16; ++k)
            pattern[k] = pattern[k - dist];
    }
    const size_t step = 16 - 16 % dist;
    do {
        std::memcpy(dst, pattern, 16);
        dst += step;
    } while (dst < end);
}

enum class BlockEnd { EndOfBlock, Full, Refused };

struct Inflater {
    BitReader in;
    uint8_t* const begin;
    uint8_t* out;
    uint8_t* const end;
    std::array<uint32_t, kLitlenTableSize> litlen;
    std::array<uint32_t, kDistTableSize> dist;
    // Adler-32 of the output up to `checked`.
    uint32_t adler = 1;
    const uint8_t* checked;
    // The code lengths litlen and dist were built from.
    bool tablesValid = false;
    unsigned tablesNlit = 0;
    unsigned tablesNdist = 0;
    uint8_t tablesLens[kLitlenSymbols + kDistSymbols];

    Inflater(const uint8_t* data, size_t size, uint8_t* o, size_t capacity)
        : in{data, data + size}, begin(o), out(o), end(o + capacity), checked(o) {}

    // Decodes while there is room for the longest match with its overrun and
    // input for a whole refill; answers Full when it stops for that reason.
    // The reader's state lives in registers here.
    BlockEnd fastLoop(const uint32_t* lit, const uint32_t* dst) {
        uint64_t buf = in.buf;
        unsigned left = in.left;
        const uint8_t* next = in.next;
        const uint8_t* const inEnd = in.end;
        uint8_t* o = out;
        BlockEnd result = BlockEnd::Full;
        auto consume = [&](unsigned n) {
            buf >>= n;
            left -= n;
        };
        auto decode = [&](const uint32_t* table, unsigned bits) {
            uint32_t e = table[buf & ((1u << bits) - 1)];
            if (e & kSubtable) {
                consume(bits);
                e = table[(e >> 16) + (buf & ((1u << ((e >> 5) & 15)) - 1))];
            }
            consume(e & 31);
            return e;
        };
        auto extra = [&](uint32_t e) {
            const unsigned n = (e >> 5) & 15;
            const auto v = uint32_t(buf & ((uint64_t(1) << n) - 1));
            consume(n);
            return v;
        };
        while (inEnd - next >= 8 && size_t(end - o) >= kMaxMatch + kCopyOverrun) {
            if (left < kMatchBits) {
                buf |= load64(next) << left;
                next += (63 - left) >> 3;
                left |= 56;
            }
            const uint32_t e = decode(lit, kLitlenBits);
            if (e & kLiteral) {
                *o++ = uint8_t(e >> 16);
                continue;
            }
            if (e & (kEndOfBlock | kInvalid)) {
                result = e & kEndOfBlock ? BlockEnd::EndOfBlock : BlockEnd::Refused;
                break;
            }
            const size_t len = (e >> 16) + extra(e);
            const uint32_t d = decode(dst, kDistBits);
            if (d & kInvalid) {
                result = BlockEnd::Refused;
                break;
            }
            const size_t distance = (d >> 16) + extra(d);
            if (distance > size_t(o - begin)) {
                result = BlockEnd::Refused;
                break;
            }
            copyMatch(o, distance, len);
            o += len;
        }
        in.buf = buf;
        in.left = left;
        in.next = next;
        out = o;
        return result;
    }

    BlockEnd huffmanBlock(const uint32_t* lit, const uint32_t* dst) {
        for (;;) {
            const BlockEnd fast = fastLoop(lit, dst);
            if (fast != BlockEnd::Full)
                return fast;

            // Near either end: one symbol at a time, with every check.
            in.need(kMatchBits);
            const uint32_t e = lookup(lit, kLitlenBits, in);
            if (in.truncated())
                return BlockEnd::Refused;
            if (e & kLiteral) {
                if (out == end)
                    return BlockEnd::Full;
                *out++ = uint8_t(e >> 16);
                continue;
            }
            if (e & (kEndOfBlock | kInvalid))
                return e & kEndOfBlock ? BlockEnd::EndOfBlock : BlockEnd::Refused;
            const size_t len = (e >> 16) + in.take((e >> 5) & 15);
            const uint32_t d = lookup(dst, kDistBits, in);
            if (d & kInvalid)
                return BlockEnd::Refused;
            const size_t distance = (d >> 16) + in.take((d >> 5) & 15);
            if (in.truncated() || distance > size_t(out - begin))
                return BlockEnd::Refused;
            const size_t n = std::min(len, size_t(end - out));
            for (size_t i = 0; i < n; ++i, ++out)
                *out = out[-ptrdiff_t(distance)];
            if (n < len)
                return BlockEnd::Full;
        }
    }

    BlockEnd storedBlock() {
        if (!in.toByteBoundary() || in.end - in.next < 4)
            return BlockEnd::Refused;
        const unsigned len = unsigned(in.next[0]) | unsigned(in.next[1]) << 8;
        const unsigned nlen = unsigned(in.next[2]) | unsigned(in.next[3]) << 8;
        in.next += 4;
        if (len != (~nlen & 0xFFFFu))
            return BlockEnd::Refused;
        const size_t n = std::min(size_t(len), size_t(end - out));
        if (size_t(in.end - in.next) < n)
            return BlockEnd::Refused;
        std::memcpy(out, in.next, n);
        out += n;
        in.next += n;
        return n < len ? BlockEnd::Full : BlockEnd::EndOfBlock;
    }

    bool dynamicTables() {
        in.need(14);
        const unsigned nlit = in.take(5) + 257;
        const unsigned ndist = in.take(5) + 1;
        const unsigned nprecode = in.take(4) + 4;
        if (nlit > 286 || ndist > 30)
            return false;
        static constexpr uint8_t order[kPrecodeSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
        uint8_t precodeLens[kPrecodeSymbols] = {};
        for (unsigned i = 0; i < nprecode; ++i) {
            in.need(3);
            precodeLens[order[i]] = uint8_t(in.take(3));
        }
        uint32_t precode[kPrecodeTableSize];
        if (in.truncated() || !buildTable(precodeLens, kPrecodeSymbols, kPrecodeEntries.data(),
                                          kPrecodeBits, precode, kPrecodeTableSize, true))
            return false;

        uint8_t lens[kLitlenSymbols + kDistSymbols];
        const unsigned total = nlit + ndist;
        for (unsigned i = 0; i < total;) {
            in.need(kPrecodeBits + 7);
            const unsigned sym = lookup(precode, kPrecodeBits, in) >> 16;
            if (sym < 16) {
                lens[i++] = uint8_t(sym);
                continue;
            }
            uint8_t value = 0;
            unsigned repeat;
            if (sym == 16) {
                if (i == 0)
                    return false;
                value = lens[i - 1];
                repeat = 3 + in.take(2);
            } else if (sym == 17) {
                repeat = 3 + in.take(3);
            } else {
                repeat = 11 + in.take(7);
            }
            if (repeat > total - i)
                return false;
            std::memset(lens + i, value, repeat);
            i += repeat;
        }
        if (in.truncated() || lens[256] == 0)
            return false;
        // Pieces of a picture often repeat the code of the block before.
        if (tablesValid && nlit == tablesNlit && ndist == tablesNdist &&
            std::memcmp(lens, tablesLens, total) == 0) {
            return true;
        }
        tablesValid = buildTable(lens, nlit, kLitlenEntries.data(), kLitlenBits, litlen.data(),
                                 litlen.size(), false) &&
                      buildTable(lens + nlit, ndist, kDistEntries.data(), kDistBits, dist.data(),
                                 dist.size(), false);
        tablesNlit = nlit;
        tablesNdist = ndist;
        std::memcpy(tablesLens, lens, total);
        return tablesValid;
    }

    InflateOutcome run() {
        for (bool last = false; !last;) {
            in.need(3);
            last = in.take(1) != 0;
            const unsigned type = in.take(2);
            if (in.truncated())
                return InflateOutcome::Refused;
            BlockEnd result;
            if (type == 0) {
                result = storedBlock();
            } else if (type == 1) {
                const FixedTables& fixed = fixedTables();
                result = huffmanBlock(fixed.litlen.data(), fixed.dist.data());
            } else if (type == 2) {
                if (!dynamicTables())
                    return InflateOutcome::Refused;
                result = huffmanBlock(litlen.data(), dist.data());
            } else {
                return InflateOutcome::Refused;
            }
            if (result == BlockEnd::Full)
                return InflateOutcome::Full;
            if (result == BlockEnd::Refused)
                return InflateOutcome::Refused;
            // Checksums the output while it is still in the cache.
            if (size_t(out - checked) >= kChecksumChunk) {
                adler = libdeflate_adler32(adler, checked, size_t(out - checked));
                checked = out;
            }
        }
        if (!in.toByteBoundary() || in.end - in.next < 4)
            return InflateOutcome::Refused;
        const uint32_t stored = uint32_t(in.next[0]) << 24 | uint32_t(in.next[1]) << 16 |
                                uint32_t(in.next[2]) << 8 | uint32_t(in.next[3]);
        if (libdeflate_adler32(adler, checked, size_t(out - checked)) != stored)
            return InflateOutcome::Refused;
        return InflateOutcome::Done;
    }
};

} // namespace
InflateOutcome fastInflateZlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity,
                               size_t* produced) {
    if (produced)
        *produced = 0;
    if (inSize < 2)
        return InflateOutcome::Refused;
    const unsigned cmf = in[0];
    const unsigned flg = in[1];
    // Deflate with at most a 32 KiB window, a valid header check, no preset
    // dictionary.
    if ((cmf & 15) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20))
        return InflateOutcome::Refused;
    auto inflater = std::make_unique<Inflater>(in + 2, inSize - 2, out, capacity);
    const InflateOutcome outcome = inflater->run();
    if (produced && outcome != InflateOutcome::Refused)
        *produced = size_t(inflater->out - out);
    return outcome;
}

} // namespace sc
