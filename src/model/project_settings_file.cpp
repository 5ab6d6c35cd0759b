// SPDX-License-Identifier: GPL-3.0-or-later
// "project.sc": the project settings record.
#include "model/project.h"

#include "common/colour_utils.h"
#include "common/text_utils.h"
#include "common/typed_stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

namespace sc {

namespace {

// Leading code points of UTF-8 text.
std::string firstChars(const std::string& text, size_t count) {
    // Steps from one lead byte to the next, so a cut never falls inside a character. For "aéb" and
    // a count of 2, i goes 0, 1, 3 and the result is "aé", three bytes long.
    size_t i = 0;
    size_t chars = 0;
    while (i < text.size() && chars < count) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and
        // pass the test for ASCII below.
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length: 0xC3 shifted right by 5 is 6, so two
        // bytes. A stray continuation byte or an invalid lead byte counts as one character, so the
        // loop still moves on.
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 1;
        // A sequence cut off at the end of the text would step past it; the limit keeps i within
        // the string.
        i = std::min(text.size(), i + len);
        ++chars;
    }
    return text.substr(0, i);
}

// Texts the project keeps in fixed strings of at most 255 characters.
std::string shortString(const std::string& text) {
    return firstChars(text, 255);
}

// Replaces only spaces, so "My show" becomes "My_show"; other characters that a file name may not
// allow stay.
std::string underscored(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

// Values outside the range stop at its ends instead of wrapping: 40000 is stored as 32767, not as
// a negative number.
int16_t toSmallInt(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// Negative values become 0 and large ones 65535.
uint16_t toRoundedWord(float v) {
    const double r = std::nearbyint(double(v));
    return uint16_t(std::clamp(r, 0.0, 65535.0));
}

void writeSet(TKStream& s, const TKByteSet& set) {
    // The count is one byte: a set of all 256 values cannot be stored, and
    // its last members are dropped.
    int written = 0;
    // The count goes out before the members, so it has to be limited in advance to match what the
    // loop writes. The set {2, 5} is stored as the bytes 2, 2, 5, members in rising order.
    const int count = std::min<int>(int(set.count()), 255);
    s.writeByte(uint8_t(count));
    for (int v = 0; v < 256 && written < count; ++v)
        if (set.test(size_t(v))) {
            s.writeByte(uint8_t(v));
            ++written;
        }
}

// The length is checked before the set is cleared, so a record that ends early leaves the set as
// it was. A member listed twice does no harm.
bool readSet(TKStream& s, TKByteSet& set) {
    const uint8_t count = s.readByte();
    if (s.remaining() < count)
        return false;
    set.reset();
    for (int i = 0; i < count; ++i)
        set.set(s.readByte());
    return true;
}

// ---- The row table -----------------------------------------------------------

// How a row is stored.
enum class Enc : uint8_t {
    Text,        // string
    Text255,     // string cut to 255 characters
    Text25,      // string cut to 25 characters
    SmallInt,    // int32 clamped to int16
    Byte,        // uint8
    ByteFlag,    // bool as a byte, any non-zero true
    Boolean,     // bool as the stream's boolean
    Integer,     // int32
    IntegerFlag, // bool as an integer 0/1
    Colour,      // TColor, its stored value as an integer
    Word,        // uint16
    RoundedWord, // float rounded to a uint16
    Set,         // byte set: count byte, then the members
    IntegerList, // integer count, then the integers
    Zoom,        // per cent as a small int, 0 = fit to the window
    SkipByte,    // a byte older files hold and nothing uses
    SkipInteger,
    SkipText,
};

// The versions (major * 10 + minor) a row is stored in: [since, until).
// A row read from a file before keptFrom is read past and not kept.
struct Gate {
    // Versions are compared as one number, so 8.0 is 80 and 5.1 is 51.
    int since = 0;
    // The upper end is exclusive and by default open. A row that ended in version 8.0 has until 80
    // and is last found in files below that.
    int until = std::numeric_limits<int>::max();
    int keptFrom = 0;

    // Decides whether the row is in the file at all, for reading and writing alike. keptFrom plays
    // no part here, because a row that is not kept still takes up bytes that must be read.
    bool holds(int v) const { return v >= since && v < until; }
    // Narrows only what is kept, not what is stored. With since(51).keptSince(91) a version 80
    // file has the row and it is read past, while a version 91 file has its value taken over.
    Gate keptSince(int v) const { return {since, until, v}; }
};

// The default gate: in files of every version, and kept from all of them.
constexpr Gate all{};
constexpr Gate since(int v) {
    return {v};
}
constexpr Gate before(int v) {
    return {0, v};
}
// The second version is excluded, so between(31, 32) means version 3.1 alone.
constexpr Gate between(int from, int to) {
    return {from, to};
}

using P = TKProjectSettings;
// A plain function pointer that returns a reference into the settings it is given. The same row
// can therefore read from one object and write into another, such as the scratch copy in readRow.
template <class T> using Get = T& (*)(P&);
using Access = std::variant<std::monostate, Get<std::string>, Get<int32_t>, Get<uint8_t>, Get<bool>,
                            Get<TColor>, Get<uint16_t>, Get<float>, Get<TKByteSet>,
                            Get<std::vector<int32_t>>, Get<P>>;

// The encoding and the type held in field must agree, since field() picks the accessor by type.
// The row makers below ensure this for plain values; zoom rows hold the whole settings and skip
// rows hold nothing.
struct Row {
    Enc enc;
    Gate gate;
    Access field;
    uint8_t times = 1; // skip rows only
};

// Typed row makers: each encoding takes only a field of its type.
template <Enc E, class T> struct RowOf {
    // FIELD's lambda converts to Get<T> only if the member has exactly type T, so a row such as
    // byte(...) on an int32_t member does not compile.
    Row operator()(Get<T> f, Gate g = all) const { return {E, g, f}; }
};
constexpr RowOf<Enc::Text, std::string> text;
constexpr RowOf<Enc::Text255, std::string> text255;
constexpr RowOf<Enc::Text25, std::string> text25;
constexpr RowOf<Enc::SmallInt, int32_t> smallInt;
constexpr RowOf<Enc::Byte, uint8_t> byte;
constexpr RowOf<Enc::ByteFlag, bool> byteFlag;
constexpr RowOf<Enc::Boolean, bool> boolean;
constexpr RowOf<Enc::Integer, int32_t> integer;
constexpr RowOf<Enc::IntegerFlag, bool> integerFlag;
constexpr RowOf<Enc::Colour, TColor> colour;
constexpr RowOf<Enc::Word, uint16_t> word;
constexpr RowOf<Enc::RoundedWord, float> roundedWord;
constexpr RowOf<Enc::Set, TKByteSet> byteSet;
constexpr RowOf<Enc::IntegerList, std::vector<int32_t>> integerList;

// The stored number stands for two members, zoom and shrinkToFit, so the accessor returns the
// whole settings rather than one field.
Row zoom() {
    return {Enc::Zoom, all, +[](P& p) -> P& { return p; }};
}
// Only the Skip encodings fit here. Any other one would make field() look for an accessor that the
// row does not have and throw.
Row skip(Enc enc, Gate g, uint8_t times = 1) {
    return {enc, g, std::monostate{}, times};
}

// clang-format off
#define FIELD(path) +[](P& p) -> auto& { return p.path; }
// clang-format on

// The rows of "project.sc" in file order. Where a row moved between versions
// it is listed at each place, each with its versions.
const std::vector<Row>& rows() {
    // The order is the file format: a row added, removed or moved without a gate shifts everything
    // read after it in existing files. Where a member is listed twice, as swfInfo.compressed is
    // with before(40) and since(40), the gates do not overlap, so a file holds it at most once.
    // The table is built on the first call and shared afterwards.
    static const std::vector<Row> table = {
        text(FIELD(name)),
        text(FIELD(author)),
        text(FIELD(company)),
        text(FIELD(email)),
        text(FIELD(webSite)),
        text(FIELD(description)),
        smallInt(FIELD(orgWidth)),
        smallInt(FIELD(orgHeight)),
        smallInt(FIELD(width)),
        smallInt(FIELD(height)),
        zoom(),
        byte(FIELD(backgroundType), since(80)),
        colour(FIELD(backgroundColor1), since(80)),
        colour(FIELD(backgroundColor2), since(80)),
        colour(FIELD(backgroundColor3), since(80)),
        text255(FIELD(backgroundPicture), since(80)),
        byteFlag(FIELD(preloader)),
        byte(FIELD(preloaderPercent), since(51)),
        boolean(FIELD(showPlayButton), since(70)),
        boolean(FIELD(showReplayButton), since(70)),
        byte(FIELD(imageCompression)),
        byte(FIELD(jpegQuality)),
        byteFlag(FIELD(grayscale), since(40)),
        text(FIELD(playerBarStyle)),
        byteFlag(FIELD(playerBarAbout), since(40)),
        byteFlag(FIELD(playerBarAlignTop), since(70)),
        boolean(FIELD(playerBarFullScreen), since(90)),
        text(FIELD(playerBarCaption), since(90)),
        text(FIELD(playerBarCaptionUrl), since(90)),
        byte(FIELD(atEndAction)),
        text(FIELD(atEndParamA)),
        byte(FIELD(atEndParamB)),
        byte(FIELD(reservedPlayback)),
        word(FIELD(lastSceneNumber)),
        roundedWord(FIELD(reservedReal1)),
        roundedWord(FIELD(reservedReal2)),
        byte(FIELD(soundFadeIn)),
        byte(FIELD(soundFadeOut)),
        byte(FIELD(soundLowerVolume)),
        text(FIELD(soundName), since(40)),
        byteFlag(FIELD(soundLoop), since(50)),
        skip(Enc::SkipInteger, before(60), 8),
        byteFlag(FIELD(reservedSoundFlag)),
        skip(Enc::SkipByte, before(60)),
        byte(FIELD(exportFormat)),

        byteFlag(FIELD(swfInfo.compressed), before(40)),
        text255(FIELD(swfInfo.fileName)),
        byteFlag(FIELD(swfInfo.compressed), since(40)),
        byteFlag(FIELD(swfInfo.withHtml), since(40)),
        text255(FIELD(swfInfo.html.fileName)),
        text(FIELD(swfInfo.html.templatePath), all.keptSince(91)),
        colour(FIELD(swfInfo.html.pageColor), since(80)),
        byte(FIELD(swfInfo.html.sizeMode), since(80)),
        integer(FIELD(swfInfo.html.width), since(80)),
        integer(FIELD(swfInfo.html.height), since(80)),

        integer(FIELD(mp4Options.quality), since(82)),
        boolean(FIELD(mp4Options.customSize), since(82)),
        integer(FIELD(mp4Options.width), since(82)),
        integer(FIELD(mp4Options.height), since(82)),
        colour(FIELD(mp4Options.backgroundColor), since(82)),
        boolean(FIELD(mp4Options.noAudio), since(82)),

        text(FIELD(videoOptions.fileName), since(80)),
        byte(FIELD(videoOptions.format), since(80)),
        boolean(FIELD(videoOptions.customSize), since(80)),
        integer(FIELD(videoOptions.width), since(80)),
        integer(FIELD(videoOptions.height), since(80)),
        colour(FIELD(videoOptions.backgroundColor), since(80)),
        boolean(FIELD(videoOptions.noAudio), since(80)),
        boolean(FIELD(videoOptions.useCompressors), since(80)),
        text255(FIELD(videoOptions.videoCompressor), since(80)),
        text255(FIELD(videoOptions.audioCompressor), since(80)),

        byteFlag(FIELD(projectorOptions.fullScreen), before(40)),
        byte(FIELD(projectorOptions.system), since(40)),
        text(FIELD(projectorOptions.fileName)),
        text25(FIELD(projectorOptions.titleBar), since(40)),
        byteFlag(FIELD(projectorOptions.fullScreen), since(40)),
        byteFlag(FIELD(projectorOptions.autorun), since(40)),

        byte(FIELD(imagesOptions.sceneRange), since(40)),
        integerList(FIELD(imagesOptions.sceneNumbers), since(40)),
        byteFlag(FIELD(imagesOptions.includeHidden), since(40)),
        byte(FIELD(imagesOptions.objectRange), since(40)),
        byteSet(FIELD(imagesOptions.customKinds), since(40)),
        byte(FIELD(imagesOptions.fileNameMethod), since(40)),
        text(FIELD(imagesOptions.fileNamePrefix), since(40)),
        byte(FIELD(imagesOptions.pictureFormat), since(40)),
        integer(FIELD(imagesOptions.width), since(40)),
        integer(FIELD(imagesOptions.height), since(40)),
        byteFlag(FIELD(imagesOptions.withHtml), since(40)),
        text(FIELD(imagesOptions.htmlTemplate), since(40)),
        text(FIELD(imagesOptions.htmlFileName), since(40)),

        byteSet(FIELD(transfer)),
        skip(Enc::SkipByte, before(80)),
        text(FIELD(outputFolder)),
        byteFlag(FIELD(exportInFolder), since(91)),
        byteFlag(FIELD(showSummary), since(80)),
        skip(Enc::SkipByte, between(50, 80)),
        skip(Enc::SkipByte, between(72, 80)),

        text(FIELD(ftp.server)),
        integer(FIELD(ftp.port)),
        text(FIELD(ftp.path)),
        integerFlag(FIELD(ftp.passive)),
        text(FIELD(ftp.userName)),
        text(FIELD(storedFtpPassword)),
        text(FIELD(ftp.proxyServer)),
        integer(FIELD(ftp.proxyPort)),
        text(FIELD(ftp.urlPrefix), since(91)),
        integerFlag(FIELD(ftpCopyUrl), since(91)),
        integerFlag(FIELD(ftpOpenBrowser), since(91)),

        byte(FIELD(emailInfo.mailProgram)),
        text(FIELD(emailInfo.smtp.server)),
        integer(FIELD(emailInfo.smtp.port)),
        text(FIELD(emailInfo.smtp.sender)),
        text(FIELD(emailInfo.smtp.userName)),
        text(FIELD(storedSmtpPassword)),
        text(FIELD(emailInfo.recipient)),
        text(FIELD(emailInfo.subject)),
        text(FIELD(emailInfo.body)),
        integerFlag(FIELD(emailZip), since(91)),
        // Version 3.1 alone keeps the grey flag here.
        byteFlag(FIELD(grayscale), between(31, 32)),

        text(FIELD(docOptions.fileName), since(51)),
        integer(FIELD(docOptions.columns), since(51)),
        integer(FIELD(docOptions.rows), since(51)),
        byteFlag(FIELD(docOptions.frameName), since(51)),
        byteFlag(FIELD(docOptions.blankLines), since(51)),
        byteFlag(FIELD(docOptions.captions), since(51)),
        byteFlag(FIELD(docOptions.sceneNotes), since(51)),

        byteFlag(FIELD(expiration.enabled), since(51)),
        word(FIELD(expiration.year), since(51)),
        word(FIELD(expiration.month), since(51)),
        word(FIELD(expiration.day), since(51)),
        byte(FIELD(expiration.action), since(51)),
        text(FIELD(expiration.text), since(51)),
        text(FIELD(expiration.url), since(51)),

        byte(FIELD(logo.corner), since(51)),
        integer(FIELD(logo.marginX), since(51)),
        integer(FIELD(logo.marginY), since(51)),
        byteFlag(FIELD(logo.transparent), since(51)),
        byte(FIELD(logo.opacity), since(51)),
        text(FIELD(logo.url), since(51)),

        byteFlag(FIELD(login.enabled), since(51)),
        byteFlag(FIELD(login.presetMode), since(51)),
        text(FIELD(login.presetPassword), since(51)),
        byteFlag(FIELD(login.askUserName), since(51)),
        text(FIELD(login.scriptUrl), since(51)),
        byte(FIELD(login.scriptMethod), since(51)),

        byteFlag(FIELD(lmsData.enabled), since(51)),
        byteFlag(FIELD(lmsData.scorm), since(51)),
        byteFlag(FIELD(lmsData.zip), since(51)),
        text(FIELD(lmsData.aiccTemplate), since(51).keptSince(91)),
        text(FIELD(lmsData.scorm12Template), since(51).keptSince(91)),
        text(FIELD(lmsData.scorm2004Template), since(51).keptSince(91)),
        text(FIELD(lmsData.manifest.identifier), since(51)),
        text(FIELD(lmsData.manifest.title), since(51)),
        text(FIELD(lmsData.manifest.description), since(51)),
        byteFlag(FIELD(lmsData.manifest.versionFlag), since(51)),
        text(FIELD(lmsData.manifest.version), since(51)),
        byteFlag(FIELD(lmsData.manifest.keywordsFlag), since(51)),
        text(FIELD(lmsData.manifest.keywords), since(51)),
        byteFlag(FIELD(lmsData.manifest.scorm2004), since(51)),
        text(FIELD(lmsData.manifest.itemIdentifier), since(51)),
        text(FIELD(lmsData.manifest.itemTitle), since(51)),
        byte(FIELD(lmsData.manifest.option), since(51)),

        boolean(FIELD(domainLock.enabled), since(80)),
        text(FIELD(domainLock.domain), since(80)),
        byte(FIELD(domainLock.action), since(80)),
        text(FIELD(domainLock.text), since(80)),
        text(FIELD(domainLock.url), since(80)),
    };
    return table;
}

#undef FIELD

// Throws std::bad_variant_access if T is not the type the row was made with, so each case in
// writeRow and readRow has to name the type that belongs to its encoding.
template <class T> T& field(const Row& row, P& p) {
    return std::get<Get<T>>(row.field)(p);
}

// Writes one row in the form readRow expects. The two switches mirror each other, and a change to
// an encoding has to be made in both. The caller has already checked the gate.
void writeRow(TKStream& s, const Row& row, P& p) {
    switch (row.enc) {
    case Enc::Text:
        s.writeString(field<std::string>(row, p));
        break;
    case Enc::Text255:
        s.writeString(shortString(field<std::string>(row, p)));
        break;
    case Enc::Text25:
        s.writeString(firstChars(field<std::string>(row, p), 25));
        break;
    case Enc::SmallInt:
        s.writeSmallInt(toSmallInt(field<int32_t>(row, p)));
        break;
    case Enc::Byte:
        s.writeByte(field<uint8_t>(row, p));
        break;
    case Enc::ByteFlag:
        s.writeByte(field<bool>(row, p) ? 1 : 0);
        break;
    case Enc::Boolean:
        s.writeBoolean(field<bool>(row, p));
        break;
    case Enc::Integer:
        s.writeInteger(field<int32_t>(row, p));
        break;
    case Enc::IntegerFlag:
        s.writeInteger(field<bool>(row, p) ? 1 : 0);
        break;
    case Enc::Colour:
        // The colour's 32 bits are kept as they are, only taken as signed; readRow turns them back
        // through uint32_t, so high values survive the trip.
        s.writeInteger(int32_t(field<TColor>(row, p).value()));
        break;
    case Enc::Word:
        s.writeWord(field<uint16_t>(row, p));
        break;
    case Enc::RoundedWord:
        s.writeWord(toRoundedWord(field<float>(row, p)));
        break;
    case Enc::Set:
        writeSet(s, field<TKByteSet>(row, p));
        break;
    case Enc::IntegerList: {
        const std::vector<int32_t>& list = field<std::vector<int32_t>>(row, p);
        // The count comes first; readRow checks it against the bytes left before it makes room for
        // the list.
        s.writeInteger(int32_t(list.size()));
        for (int32_t n : list)
            s.writeInteger(n);
        break;
    }
    case Enc::Zoom:
        // A zoom of 0.75 is stored as 75. Zero is reserved for fitting to the window, in which
        // case the zoom factor itself is not stored.
        s.writeSmallInt(
            p.shrinkToFit ? 0 : toSmallInt(int32_t(std::nearbyint(double(p.zoom) * 100.0))));
        break;
    // Skip rows hold no value, so zeros fill their place and the rows after them stay where a
    // reader of that version looks for them.
    case Enc::SkipByte:
        for (int i = 0; i < row.times; ++i)
            s.writeByte(0);
        break;
    case Enc::SkipInteger:
        for (int i = 0; i < row.times; ++i)
            s.writeInteger(0);
        break;
    case Enc::SkipText:
        for (int i = 0; i < row.times; ++i)
            s.writeString({});
        break;
    }
}

// Reads one row into p (or past it when the file's version does not keep it).
Status readRow(TKStream& s, const Row& row, P& p, bool keep) {
    // A row that is not kept is decoded like any other, but into a temporary settings object that
    // is then dropped. The stream moves on by the same number of bytes either way, and the
    // temporary is created only when needed.
    std::optional<P> scratch;
    P& into = keep ? p : scratch.emplace();
    switch (row.enc) {
    case Enc::Text:
        field<std::string>(row, into) = s.readString();
        break;
    case Enc::Text255:
        // Cut again on reading, so the limit holds in memory even if the file has a longer text.
        field<std::string>(row, into) = shortString(s.readString());
        break;
    case Enc::Text25:
        field<std::string>(row, into) = firstChars(s.readString(), 25);
        break;
    case Enc::SmallInt:
        field<int32_t>(row, into) = s.readSmallInt();
        break;
    case Enc::Byte:
        field<uint8_t>(row, into) = s.readByte();
        break;
    case Enc::ByteFlag:
        field<bool>(row, into) = s.readByte() != 0;
        break;
    case Enc::Boolean:
        field<bool>(row, into) = s.readBoolean();
        break;
    case Enc::Integer:
        field<int32_t>(row, into) = s.readInteger();
        break;
    case Enc::IntegerFlag:
        field<bool>(row, into) = s.readInteger() != 0;
        break;
    case Enc::Colour:
        field<TColor>(row, into) = TColor(uint32_t(s.readInteger()));
        break;
    case Enc::Word:
        field<uint16_t>(row, into) = s.readWord();
        break;
    case Enc::RoundedWord:
        // The fraction was lost on saving: a value of 2.6 was stored as 3 and comes back as 3.0.
        field<float>(row, into) = float(s.readWord());
        break;
    case Enc::Set:
        // A short set is reported at once, while the plain reads rely on the stream's failed
        // state, which readProjectSettings checks after the last row.
        if (!readSet(s, field<TKByteSet>(row, into)))
            return {ErrorKind::Truncated, "project.sc ends early"};
        break;
    case Enc::IntegerList: {
        const int32_t count = s.readInteger();
        // Each integer takes four bytes, so a count larger than the rest of the stream can hold is
        // refused before memory is set aside for it. The product is formed in 64 bits because a
        // count of 1000000000 would overflow 32.
        if (count < 0 || int64_t(count) * 4 > s.remaining())
            return {ErrorKind::TooLarge, "project.sc: impossible count of listed scenes"};
        std::vector<int32_t>& list = field<std::vector<int32_t>>(row, into);
        list.assign(size_t(count), 0);
        for (int32_t& n : list)
            n = s.readInteger();
        break;
    }
    case Enc::Zoom: {
        const int16_t zoom = s.readSmallInt();
        // A stored 75 becomes 0.75. A stored 0 has no factor of its own, so the zoom starts at
        // 1.0.
        into.zoom = zoom == 0 ? 1.0f : float(zoom) / 100.0f;
        // A loaded project fits its zoom to the window, as every new one does.
        into.shrinkToFit = true;
        break;
    }
    // Skipped values are still read one by one, as often as the row says; the row with times 8
    // moves the stream past eight integers.
    case Enc::SkipByte:
        for (int i = 0; i < row.times; ++i)
            s.readByte();
        break;
    case Enc::SkipInteger:
        for (int i = 0; i < row.times; ++i)
            s.readInteger();
        break;
    case Enc::SkipText:
        for (int i = 0; i < row.times; ++i)
            s.readString();
        break;
    }
    return {};
}

// What a file of version v means beyond its rows.
void afterRead(P& p, TKProjectReadNotes& n, int v) {
    // Version 3.1 keeps its own grey flag, read after the mail rows.
    if (p.imageCompression == 3 && v != 31)
        p.grayscale = true;
    // Has to follow the test for 3 above, which would no longer find that value. A 3 thus ends as
    // 2 with grayscale set, a 1 ends as 2, and 0 stays 0.
    if (p.imageCompression != 0)
        p.imageCompression = 2;
    // The style name is put in lower case first, so "Classic Round" is also recognised and becomes
    // "glossy". The menu style is only noted here; acting on it is left to the caller.
    if (v < 90) {
        p.playerBarStyle = lowerAscii(p.playerBarStyle);
        if (p.playerBarStyle == "classic round")
            p.playerBarStyle = "glossy";
        n.resetMenuStyle = true;
    }
    // The row for this flag starts with version 5.0, so older files say nothing about it and get
    // looping sound.
    if (v < 50)
        p.soundLoop = true;
    // Applies to files of every version: the byte is read to keep its place in the record, but its
    // value is not used.
    p.projectorOptions.system = 0;
    if (v < 40) {
        // One export format byte then stood for the SWF page choice too.
        const uint8_t oldFormat = p.exportFormat;
        // An old 2 becomes 4 and any other value 3. The page choice is on only for an old 1, so
        // old 0 and 1 give the same format and differ in withHtml.
        p.exportFormat = oldFormat == 2 ? 4 : 3;
        p.swfInfo.withHtml = oldFormat == 1;
        // The rows for exported images start with version 4.0, so the page name and picture size
        // are derived from the project's own name and size, which are already read.
        p.imagesOptions.htmlFileName = underscored(p.name);
        p.imagesOptions.width = p.width;
        p.imagesOptions.height = p.height;
    }
    // Only a note: no file is deleted here, and the caller gets it through the notes argument.
    if (v < 80)
        n.deleteHmodFiles = true;
    // The passwords themselves are never in the file.
    p.ftp.password.clear();
    // The stored texts read from the file stay in storedFtpPassword and storedSmtpPassword;
    // unprotectPasswords later fills these two members from them.
    p.emailInfo.smtp.password.clear();
    // Document options have rows only from version 5.1 on, so an older project starts with the
    // file name of its SWF export.
    if (v < 51)
        p.docOptions.fileName = p.swfInfo.fileName;
}

} // namespace

// ---- project.sc ------------------------------------------------------------

void writeProjectSettings(TKStream& s, const TKProjectSettings& p) {
    // The stream's version decides which rows are written, by the same gates that
    // readProjectSettings uses, so both sides agree on the layout.
    const int v = s.getVersion();
    // The row accessors give references to read from; nothing is changed.
    P& fields = const_cast<P&>(p);
    for (const Row& row : rows())
        if (row.gate.holds(v))
            writeRow(s, row, fields);
}

// Reads the record into a copy and hands it over only once everything has succeeded. On any error
// both target and notes keep what they held before.
Status readProjectSettings(TKStream& s, TKProjectSettings& target, TKProjectReadNotes* notes) {
    const int v = s.getVersion();
    // Starting from the target's values rather than from blank ones means that members without a
    // row in this version keep what the caller had set, apart from those afterRead derives.
    TKProjectSettings p = target;
    TKProjectReadNotes n;
    for (const Row& row : rows()) {
        if (!row.gate.holds(v))
            continue;
        // The gate has already said that the row is in the file; keptFrom now decides whether its
        // value is used or only read past.
        if (Status read = readRow(s, row, p, v >= row.gate.keptFrom); !read)
            return read;
    }
    // Catches a record that ran out in any of the plain reads. It has to come before afterRead,
    // which would otherwise derive values from incomplete data.
    if (s.failed())
        return {ErrorKind::Truncated, "project.sc ends early"};
    afterRead(p, n, v);
    target = std::move(p);
    // Callers that do not need the notes may pass null. Otherwise the whole structure is replaced,
    // so flags from an earlier read do not linger.
    if (notes)
        *notes = n;
    return {};
}

} // namespace sc
