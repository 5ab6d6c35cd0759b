// SPDX-License-Identifier: GPL-3.0-or-later
// "project.sc" and "index.sc", and saving and loading a whole project.
#include "model/project.h"

#include "common/common_unit.h"
#include "common/compressed_bitmap.h"
#include "common/file_utils.h"
#include "common/frame_store.h"
#include "common/pack_files.h"
#include "common/path_resolver.h"
#include "common/typed_stream.h"
#include "model/cab_reader.h"
#include "model/key_strokes_collection.h"
#include "model/media_name.h"
#include "model/object_base.h"
#include "model/object_event.h"
#include "model/scene_sounds.h"
#include "platform/atomic_file.h"
#include "platform/secret_store.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Stores a project as a settings stream and a scene index, and saves and loads the whole project
// around them. Saving writes both streams into the work folder, lets each scene write its own
// files, gathers everything in a list and packs it into one file; loading unpacks that file, reads
// the settings and then the scenes. The settings stream has no field tags, so reader and writer
// must agree on the order, with version checks for older layouts. Passwords pass through the
// secret store on both ways. Scenes that could not be read are remembered, because a save would
// drop them.
constexpr const char* kIndexFile = kProjectIndexFileName;
constexpr const char* kProjectFile = kProjectSettingsFileName;

// Leading code points of UTF-8 text.
std::string firstChars(const std::string& text, size_t count) {
    // Counts characters, not bytes, from the lead byte of each sequence, so valid text is never
    // cut inside a character. A byte that starts no sequence counts as one, and a sequence broken
    // off at the end stops at the text's size.
    size_t i = 0;
    size_t chars = 0;
    while (i < text.size() && chars < count) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 1;
        i = std::min(text.size(), i + len);
        ++chars;
    }
    return text.substr(0, i);
}

// Texts the project keeps in fixed strings of at most 255 characters.
std::string shortString(const std::string& text) {
    return firstChars(text, 255);
}

std::string lowerAscii(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which plain char can give
    // for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string underscored(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

// Clamps instead of wrapping: 40000 is stored as 32767, where a plain cast would give -25536.
int16_t toSmallInt(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

// Rounds halves to the even number and clamps to the range of a word: 2.5 gives 2, -3 gives 0 and
// 70000 gives 65535.
uint16_t roundedWord(float v) {
    const double r = std::nearbyint(double(v));
    return uint16_t(std::clamp(r, 0.0, 65535.0));
}

void writeSet(TKStream& s, const TKByteSet& set) {
    // The count is one byte: a set of all 256 values cannot be stored, and
    // its last members are dropped.
    int written = 0;
    const int count = std::min<int>(int(set.count()), 255);
    s.writeByte(uint8_t(count));
    // Members follow the count in rising order, so the set of 2 and 5 becomes the bytes 2, 2, 5.
    for (int v = 0; v < 256 && written < count; ++v)
        if (set.test(size_t(v))) {
            s.writeByte(uint8_t(v));
            ++written;
        }
}

bool readSet(TKStream& s, TKByteSet& set) {
    const uint8_t count = s.readByte();
    // Checked before the set is cleared, so a stream that ends too early leaves the old members in
    // place.
    if (s.remaining() < count)
        return false;
    set.reset();
    for (int i = 0; i < count; ++i)
        set.set(s.readByte());
    return true;
}

// The pointer leads into the settings passed in, so it is valid only as long as they are. Both
// callers dereference it at once and rely on one of the four enum values.
std::string* templateField(TKProjectSettings& s, TKTemplateFolder folder) {
    switch (folder) {
    case TKTemplateFolder::Html:
        return &s.swfInfo.html.templatePath;
    case TKTemplateFolder::Aicc:
        return &s.lmsData.aiccTemplate;
    case TKTemplateFolder::Scorm12:
        return &s.lmsData.scorm12Template;
    case TKTemplateFolder::Scorm2004:
        return &s.lmsData.scorm2004Template;
    }
    return nullptr;
}

// The SCORM 2004 templates live in scorm13Folder, and a value that matches no other case gets the
// HTML folder.
const std::string& templateFolderPath(TKTemplateFolder folder) {
    const UCommon& c = ucommon();
    switch (folder) {
    case TKTemplateFolder::Aicc:
        return c.aiccFolder;
    case TKTemplateFolder::Scorm12:
        return c.scorm12Folder;
    case TKTemplateFolder::Scorm2004:
        return c.scorm13Folder;
    case TKTemplateFolder::Html:
        break;
    }
    return c.htmlTemplatesFolder;
}

// checkTemplatePaths walks this list, so a new kind of template folder has to be added here as
// well as in the two switches above.
constexpr TKTemplateFolder kTemplateFolders[] = {TKTemplateFolder::Html, TKTemplateFolder::Aicc,
                                                 TKTemplateFolder::Scorm12,
                                                 TKTemplateFolder::Scorm2004};

// True for "C:" alone as well as for a full path. Such a path means nothing on a system with "/"
// roots, so templateFile never opens it.
bool isDriveLetterPath(const std::string& p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

bool sameFolder(const std::string& a, const std::string& b) {
    // Two empty names would otherwise compare as the same folder.
    if (a.empty() || b.empty())
        return false;
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(fs::path(a), ec1);
    const fs::path cb = fs::weakly_canonical(fs::path(b), ec2);
    if (ec1 || ec2)
        return false;
    // Appending an empty part gives both paths a trailing separator, so "/a/b" and "/a/b/" compare
    // equal. Symbolic links were already resolved by weakly_canonical.
    return (ca / "").lexically_normal() == (cb / "").lexically_normal();
}

std::vector<std::string> folderListing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            names.push_back(it->path().filename().string());
    // Directory order is unspecified, so sorting keeps the order of the packed files the same from
    // save to save. A folder that cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// ---- project.sc ------------------------------------------------------------

void writeProjectSettings(TKStream& s, const TKProjectSettings& p) {
    // The order of the writes is the file format. readProjectSettings takes the same fields in the
    // same order for the newest version; moving, adding or dropping one here alone shifts every
    // value after it.
    s.writeString(p.name);
    s.writeString(p.author);
    s.writeString(p.company);
    s.writeString(p.email);
    s.writeString(p.webSite);
    s.writeString(p.description);
    s.writeSmallInt(toSmallInt(p.orgWidth));
    s.writeSmallInt(toSmallInt(p.orgHeight));
    s.writeSmallInt(toSmallInt(p.width));
    s.writeSmallInt(toSmallInt(p.height));
    // Zoom is stored in percent, so 0.75 becomes 75. A 0 stands for fitting to the window, and the
    // reader turns it into a zoom of 1.
    s.writeSmallInt(p.shrinkToFit ? 0
                                  : toSmallInt(int32_t(std::nearbyint(double(p.zoom) * 100.0))));
    s.writeByte(p.backgroundType);
    s.writeInteger(int32_t(p.backgroundColor1));
    s.writeInteger(int32_t(p.backgroundColor2));
    s.writeInteger(int32_t(p.backgroundColor3));
    s.writeString(shortString(p.backgroundPicture));
    s.writeByte(p.preloader);
    s.writeByte(p.preloaderPercent);
    s.writeBoolean(p.showPlayButton);
    s.writeBoolean(p.showReplayButton);
    s.writeByte(p.imageCompression);
    s.writeByte(p.jpegQuality);
    s.writeByte(p.grayscale);
    s.writeString(p.playerBarStyle);
    s.writeByte(p.playerBarAbout);
    s.writeByte(p.playerBarAlignTop);
    s.writeBoolean(p.playerBarFullScreen);
    s.writeString(p.playerBarCaption);
    s.writeString(p.playerBarCaptionUrl);
    s.writeByte(p.atEndAction);
    s.writeString(p.atEndParamA);
    s.writeByte(p.atEndParamB);
    s.writeByte(p.reservedPlayback);
    s.writeWord(p.lastSceneNumber);
    // Stored as whole words, so any fraction is gone after a save and a load.
    s.writeWord(roundedWord(p.reservedReal1));
    s.writeWord(roundedWord(p.reservedReal2));
    s.writeByte(p.soundFadeIn);
    s.writeByte(p.soundFadeOut);
    s.writeByte(p.soundLowerVolume);
    s.writeString(p.soundName);
    s.writeByte(p.soundLoop);
    s.writeByte(p.reservedSoundFlag);
    s.writeByte(p.exportFormat);

    const TExtSWFInfo& swf = p.swfInfo;
    s.writeString(shortString(swf.fileName));
    s.writeByte(swf.compressed);
    s.writeByte(swf.withHtml);
    s.writeString(shortString(swf.html.fileName));
    s.writeString(swf.html.templatePath);
    s.writeInteger(int32_t(swf.html.pageColor));
    s.writeByte(swf.html.sizeMode);
    s.writeInteger(swf.html.width);
    s.writeInteger(swf.html.height);

    const TKMp4Options& mp4 = p.mp4Options;
    s.writeInteger(mp4.quality);
    s.writeBoolean(mp4.customSize);
    s.writeInteger(mp4.width);
    s.writeInteger(mp4.height);
    s.writeInteger(int32_t(mp4.backgroundColor));
    s.writeBoolean(mp4.noAudio);

    const TKVideoOptions& video = p.videoOptions;
    s.writeString(video.fileName);
    s.writeByte(video.format);
    s.writeBoolean(video.customSize);
    s.writeInteger(video.width);
    s.writeInteger(video.height);
    s.writeInteger(int32_t(video.backgroundColor));
    s.writeBoolean(video.noAudio);
    s.writeBoolean(video.useCompressors);
    s.writeString(shortString(video.videoCompressor));
    s.writeString(shortString(video.audioCompressor));

    const TKProjectorOptions& projector = p.projectorOptions;
    s.writeByte(projector.system);
    s.writeString(projector.fileName);
    // Cut to 25 characters here and again on reading.
    s.writeString(firstChars(projector.titleBar, 25));
    s.writeByte(projector.fullScreen);
    s.writeByte(projector.autorun);

    const TKImagesOptions& images = p.imagesOptions;
    s.writeByte(images.sceneRange);
    // The count has to come before the numbers, since the reader sizes its list and checks it
    // against the rest of the stream by this value.
    s.writeInteger(int32_t(images.sceneNumbers.size()));
    for (int32_t n : images.sceneNumbers)
        s.writeInteger(n);
    s.writeByte(images.includeHidden);
    s.writeByte(images.objectRange);
    writeSet(s, images.customKinds);
    s.writeByte(images.fileNameMethod);
    s.writeString(images.fileNamePrefix);
    s.writeByte(images.pictureFormat);
    s.writeInteger(images.width);
    s.writeInteger(images.height);
    s.writeByte(images.withHtml);
    s.writeString(images.htmlTemplate);
    s.writeString(images.htmlFileName);

    writeSet(s, p.transfer);
    s.writeString(p.outputFolder);
    s.writeByte(p.exportInFolder);
    s.writeByte(p.showSummary);

    const TKFtpInfo& ftp = p.ftp;
    s.writeString(ftp.server);
    s.writeInteger(ftp.port);
    s.writeString(ftp.path);
    s.writeInteger(ftp.passive ? 1 : 0);
    s.writeString(ftp.userName);
    // What goes out is the stored text, not ftp.password. protectPasswords therefore has to run
    // before this, as saveToFile does, or the file would carry an outdated reference.
    s.writeString(p.storedFtpPassword);
    s.writeString(ftp.proxyServer);
    s.writeInteger(ftp.proxyPort);
    s.writeString(ftp.urlPrefix);
    s.writeInteger(p.ftpCopyUrl ? 1 : 0);
    s.writeInteger(p.ftpOpenBrowser ? 1 : 0);

    const TExdEMailInfo& mail = p.emailInfo;
    s.writeByte(mail.mailProgram);
    s.writeString(mail.smtp.server);
    s.writeInteger(mail.smtp.port);
    s.writeString(mail.smtp.sender);
    s.writeString(mail.smtp.userName);
    s.writeString(p.storedSmtpPassword);
    s.writeString(mail.recipient);
    s.writeString(mail.subject);
    s.writeString(mail.body);
    s.writeInteger(p.emailZip ? 1 : 0);

    const TKDocOptions& doc = p.docOptions;
    s.writeString(doc.fileName);
    s.writeInteger(doc.columns);
    s.writeInteger(doc.rows);
    s.writeByte(doc.frameName);
    s.writeByte(doc.blankLines);
    s.writeByte(doc.captions);
    s.writeByte(doc.sceneNotes);

    const TKExpiration& exp = p.expiration;
    s.writeByte(exp.enabled);
    s.writeWord(exp.year);
    s.writeWord(exp.month);
    s.writeWord(exp.day);
    s.writeByte(exp.action);
    s.writeString(exp.text);
    s.writeString(exp.url);

    const TKLogo& logo = p.logo;
    s.writeByte(logo.corner);
    s.writeInteger(logo.marginX);
    s.writeInteger(logo.marginY);
    s.writeByte(logo.transparent);
    s.writeByte(logo.opacity);
    s.writeString(logo.url);

    const TKLogin& login = p.login;
    s.writeByte(login.enabled);
    s.writeByte(login.presetMode);
    s.writeString(login.presetPassword);
    s.writeByte(login.askUserName);
    s.writeString(login.scriptUrl);
    s.writeByte(login.scriptMethod);

    const TLMSData& lms = p.lmsData;
    s.writeByte(lms.enabled);
    s.writeByte(lms.scorm);
    s.writeByte(lms.zip);
    s.writeString(lms.aiccTemplate);
    s.writeString(lms.scorm12Template);
    s.writeString(lms.scorm2004Template);
    const TSCORMManifest& m = lms.manifest;
    s.writeString(m.identifier);
    s.writeString(m.title);
    s.writeString(m.description);
    s.writeByte(m.versionFlag);
    s.writeString(m.version);
    s.writeByte(m.keywordsFlag);
    s.writeString(m.keywords);
    s.writeByte(m.scorm2004);
    s.writeString(m.itemIdentifier);
    s.writeString(m.itemTitle);
    s.writeByte(m.option);

    const TKDomainLock& lock = p.domainLock;
    s.writeBoolean(lock.enabled);
    s.writeString(lock.domain);
    s.writeByte(lock.action);
    s.writeString(lock.text);
    s.writeString(lock.url);
}

// Works on a copy of the target and assigns it at the very end, so a damaged stream changes
// neither the settings nor the notes. Fields that an older version lacks keep the value the target
// had. The notes tell loadFromFile which files in the work folder need follow-up work.
bool readProjectSettings(TKStream& s, TKProjectSettings& target, TKProjectReadNotes* notes,
                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const int v = s.getVersion();
    TKProjectSettings p = target;
    TKProjectReadNotes n;

    p.name = s.readString();
    p.author = s.readString();
    p.company = s.readString();
    p.email = s.readString();
    p.webSite = s.readString();
    p.description = s.readString();
    p.orgWidth = s.readSmallInt();
    p.orgHeight = s.readSmallInt();
    p.width = s.readSmallInt();
    p.height = s.readSmallInt();
    const int16_t zoom = s.readSmallInt();
    // 75 becomes 0.75, and the 0 written for a fitted project becomes 1.
    p.zoom = zoom == 0 ? 1.0f : float(zoom) / 100.0f;
    // A loaded project fits its zoom to the window, as every new one does.
    p.shrinkToFit = true;
    if (v >= 80) {
        p.backgroundType = s.readByte();
        p.backgroundColor1 = uint32_t(s.readInteger());
        p.backgroundColor2 = uint32_t(s.readInteger());
        p.backgroundColor3 = uint32_t(s.readInteger());
        p.backgroundPicture = shortString(s.readString());
    }
    p.preloader = s.readByte() != 0;
    if (v >= 51)
        p.preloaderPercent = s.readByte();
    if (v >= 70) {
        p.showPlayButton = s.readBoolean();
        p.showReplayButton = s.readBoolean();
    }
    p.imageCompression = s.readByte();
    p.jpegQuality = s.readByte();
    if (v >= 40)
        p.grayscale = s.readByte() != 0;
    // Mode 3 is a grayscale mode and is folded into the separate flag. This must come before the
    // next step, which turns every mode except 0 into 2 and so loses the difference.
    if (p.imageCompression == 3)
        p.grayscale = true;
    if (p.imageCompression != 0)
        p.imageCompression = 2;
    p.playerBarStyle = s.readString();
    // Styles before version 90 are matched in lower case, and "classic round" is now called
    // "glossy". The note makes loadFromFile have "menu.xml" written again.
    if (v < 90) {
        p.playerBarStyle = lowerAscii(p.playerBarStyle);
        if (p.playerBarStyle == "classic round")
            p.playerBarStyle = "glossy";
        n.resetMenuStyle = true;
    }
    if (v >= 40)
        p.playerBarAbout = s.readByte() != 0;
    if (v >= 70)
        p.playerBarAlignTop = s.readByte() != 0;
    if (v >= 90) {
        p.playerBarFullScreen = s.readBoolean();
        p.playerBarCaption = s.readString();
        p.playerBarCaptionUrl = s.readString();
    }
    p.atEndAction = s.readByte();
    p.atEndParamA = s.readString();
    p.atEndParamB = s.readByte();
    p.reservedPlayback = s.readByte();
    p.lastSceneNumber = s.readWord();
    p.reservedReal1 = float(s.readWord());
    p.reservedReal2 = float(s.readWord());
    p.soundFadeIn = s.readByte();
    p.soundFadeOut = s.readByte();
    p.soundLowerVolume = s.readByte();
    if (v >= 40)
        p.soundName = s.readString();
    // Files before version 50 have no byte for this, and their sound loops.
    p.soundLoop = v >= 50 ? s.readByte() != 0 : true;
    // Eight integers that are no longer used; they must still be consumed so that the fields after
    // them line up.
    if (v < 60)
        for (int i = 0; i < 8; ++i)
            s.readInteger();
    p.reservedSoundFlag = s.readByte() != 0;
    if (v < 60)
        s.readByte();
    p.exportFormat = s.readByte();

    if (v >= 40) {
        TExtSWFInfo& swf = p.swfInfo;
        swf.fileName = shortString(s.readString());
        swf.compressed = s.readByte() != 0;
        swf.withHtml = s.readByte() != 0;
        swf.html.fileName = shortString(s.readString());
        // Read in every version to keep the stream aligned, but kept only from version 91 on;
        // before that the target's own path stays.
        std::string templatePath = s.readString();
        if (v >= 91)
            swf.html.templatePath = std::move(templatePath);
        if (v >= 80) {
            swf.html.pageColor = uint32_t(s.readInteger());
            swf.html.sizeMode = s.readByte();
            swf.html.width = s.readInteger();
            swf.html.height = s.readInteger();
        }
        // The block comes before the video options although it needs a later version: a file of
        // version 80 has the video block but not this one.
        if (v >= 82) {
            TKMp4Options& mp4 = p.mp4Options;
            mp4.quality = s.readInteger();
            mp4.customSize = s.readBoolean();
            mp4.width = s.readInteger();
            mp4.height = s.readInteger();
            mp4.backgroundColor = uint32_t(s.readInteger());
            mp4.noAudio = s.readBoolean();
        }
        if (v >= 80) {
            TKVideoOptions& video = p.videoOptions;
            video.fileName = s.readString();
            video.format = s.readByte();
            video.customSize = s.readBoolean();
            video.width = s.readInteger();
            video.height = s.readInteger();
            video.backgroundColor = uint32_t(s.readInteger());
            video.noAudio = s.readBoolean();
            video.useCompressors = s.readBoolean();
            video.videoCompressor = shortString(s.readString());
            video.audioCompressor = shortString(s.readString());
        }
        TKProjectorOptions& projector = p.projectorOptions;
        // The stored system is consumed and dropped; the projector always uses system 0.
        s.readByte();
        projector.system = 0;
        projector.fileName = s.readString();
        projector.titleBar = firstChars(s.readString(), 25);
        projector.fullScreen = s.readByte() != 0;
        projector.autorun = s.readByte() != 0;

        TKImagesOptions& images = p.imagesOptions;
        images.sceneRange = s.readByte();
        const int32_t count = s.readInteger();
        // A damaged count is refused before memory is reserved for it: with 100 bytes left, at
        // most 25 numbers can follow. The product is 64-bit, so it cannot overflow.
        if (count < 0 || int64_t(count) * 4 > s.remaining())
            return fail("project.sc: impossible count of listed scenes");
        images.sceneNumbers.assign(size_t(count), 0);
        for (int32_t& number : images.sceneNumbers)
            number = s.readInteger();
        images.includeHidden = s.readByte() != 0;
        images.objectRange = s.readByte();
        if (!readSet(s, images.customKinds))
            return fail("project.sc ends early");
        images.fileNameMethod = s.readByte();
        images.fileNamePrefix = s.readString();
        images.pictureFormat = s.readByte();
        images.width = s.readInteger();
        images.height = s.readInteger();
        images.withHtml = s.readByte() != 0;
        images.htmlTemplate = s.readString();
        images.htmlFileName = s.readString();
    } else {
        // Before version 40 there was a much shorter block in another order, and the remaining
        // export options keep the target's values or are derived from it.
        p.swfInfo.compressed = s.readByte() != 0;
        p.swfInfo.fileName = shortString(s.readString());
        p.swfInfo.html.fileName = shortString(s.readString());
        s.readString();
        p.projectorOptions.fullScreen = s.readByte() != 0;
        p.projectorOptions.fileName = s.readString();
        p.projectorOptions.system = 0;
        const uint8_t oldFormat = p.exportFormat;
        // Old format 2 becomes 4, and all others become 3. Old format 1 was the one with a page,
        // so it also switches withHtml on.
        p.exportFormat = oldFormat == 2 ? 4 : 3;
        p.swfInfo.withHtml = oldFormat == 1;
        // Old files have no image options, so the page name comes from the project name, "My
        // movie" giving "My_movie", and the size from the movie.
        p.imagesOptions.htmlFileName = underscored(p.name);
        p.imagesOptions.width = p.width;
        p.imagesOptions.height = p.height;
    }
    if (v < 80)
        n.deleteHmodFiles = true;

    if (!readSet(s, p.transfer))
        return fail("project.sc ends early");
    if (v >= 80) {
        p.outputFolder = s.readString();
        if (v >= 91)
            p.exportInFolder = s.readByte() != 0;
        p.showSummary = s.readByte() != 0;
    } else {
        // The older layout has a byte ahead of the folder and up to two after it, depending on the
        // version. They are consumed without being kept.
        s.readByte();
        p.outputFolder = s.readString();
        if (v >= 50)
            s.readByte();
        if (v >= 72)
            s.readByte();
    }

    TKFtpInfo& ftp = p.ftp;
    ftp.server = s.readString();
    ftp.port = s.readInteger();
    ftp.path = s.readString();
    ftp.passive = s.readInteger() != 0;
    ftp.userName = s.readString();
    // The working password is left empty here; unprotectPasswords fills it later from the stored
    // text.
    ftp.password.clear();
    p.storedFtpPassword = s.readString();
    ftp.proxyServer = s.readString();
    ftp.proxyPort = s.readInteger();
    if (v >= 91) {
        ftp.urlPrefix = s.readString();
        p.ftpCopyUrl = s.readInteger() != 0;
        p.ftpOpenBrowser = s.readInteger() != 0;
    }
    TExdEMailInfo& mail = p.emailInfo;
    mail.mailProgram = s.readByte();
    mail.smtp.server = s.readString();
    mail.smtp.port = s.readInteger();
    mail.smtp.sender = s.readString();
    mail.smtp.userName = s.readString();
    mail.smtp.password.clear();
    p.storedSmtpPassword = s.readString();
    mail.recipient = s.readString();
    mail.subject = s.readString();
    mail.body = s.readString();
    if (v >= 91)
        p.emailZip = s.readInteger() != 0;
    // Version 31 alone keeps this flag here; from version 40 on it was already read next to the
    // JPEG quality.
    if (v == 31)
        p.grayscale = s.readByte() != 0;

    if (v >= 51) {
        TKDocOptions& doc = p.docOptions;
        doc.fileName = s.readString();
        doc.columns = s.readInteger();
        doc.rows = s.readInteger();
        doc.frameName = s.readByte() != 0;
        doc.blankLines = s.readByte() != 0;
        doc.captions = s.readByte() != 0;
        doc.sceneNotes = s.readByte() != 0;

        TKExpiration& exp = p.expiration;
        exp.enabled = s.readByte() != 0;
        exp.year = s.readWord();
        exp.month = s.readWord();
        exp.day = s.readWord();
        exp.action = s.readByte();
        exp.text = s.readString();
        exp.url = s.readString();

        TKLogo& logo = p.logo;
        logo.corner = s.readByte();
        logo.marginX = s.readInteger();
        logo.marginY = s.readInteger();
        logo.transparent = s.readByte() != 0;
        logo.opacity = s.readByte();
        logo.url = s.readString();

        TKLogin& login = p.login;
        login.enabled = s.readByte() != 0;
        login.presetMode = s.readByte() != 0;
        login.presetPassword = s.readString();
        login.askUserName = s.readByte() != 0;
        login.scriptUrl = s.readString();
        login.scriptMethod = s.readByte();

        TLMSData& lms = p.lmsData;
        lms.enabled = s.readByte() != 0;
        lms.scorm = s.readByte() != 0;
        lms.zip = s.readByte() != 0;
        // As with the HTML template, the three paths are always consumed but kept only from
        // version 91 on.
        std::string aicc = s.readString();
        std::string scorm12 = s.readString();
        std::string scorm2004 = s.readString();
        if (v >= 91) {
            lms.aiccTemplate = std::move(aicc);
            lms.scorm12Template = std::move(scorm12);
            lms.scorm2004Template = std::move(scorm2004);
        }
        TSCORMManifest& m = lms.manifest;
        m.identifier = s.readString();
        m.title = s.readString();
        m.description = s.readString();
        m.versionFlag = s.readByte() != 0;
        m.version = s.readString();
        m.keywordsFlag = s.readByte() != 0;
        m.keywords = s.readString();
        m.scorm2004 = s.readByte() != 0;
        m.itemIdentifier = s.readString();
        m.itemTitle = s.readString();
        m.option = s.readByte();

        if (v >= 80) {
            TKDomainLock& lock = p.domainLock;
            lock.enabled = s.readBoolean();
            lock.domain = s.readString();
            lock.action = s.readByte();
            lock.text = s.readString();
            lock.url = s.readString();
        }
    } else {
        // Without document options of its own, an old project names its document after the movie
        // file.
        p.docOptions.fileName = p.swfInfo.fileName;
    }

    // One check stands for all the plain reads above, which relies on the stream remembering that
    // it ran out.
    if (s.failed())
        return fail("project.sc ends early");
    target = std::move(p);
    if (notes)
        *notes = n;
    return true;
}

// ---- index.sc --------------------------------------------------------------

void writeSceneIndex(TKStream& s, const std::vector<TKSceneIndexEntry>& entries) {
    // Entries are written in the order of the list, which is the project's scene order; readScenes
    // rebuilds the scenes in that same order.
    s.writeWord(uint16_t(entries.size()));
    for (const TKSceneIndexEntry& e : entries) {
        s.writeString(e.name);
        s.writeWord(e.number);
    }
}

bool readSceneIndex(TKStream& s, std::vector<TKSceneIndexEntry>& entries, std::string* error) {
    const uint16_t count = s.readWord();
    // Each entry takes at least its name's length and its number.
    if (s.failed() || int64_t(count) * 4 > s.remaining()) {
        if (error)
            *error = "index.sc is damaged";
        return false;
    }
    // Read into a list of its own, so the caller's entries change only when the whole index was
    // good.
    std::vector<TKSceneIndexEntry> read(count);
    for (TKSceneIndexEntry& e : read) {
        e.name = s.readString();
        e.number = s.readWord();
    }
    if (s.failed()) {
        if (error)
            *error = "index.sc ends early";
        return false;
    }
    entries = std::move(read);
    return true;
}

// ---- Passwords -----------------------------------------------------------------

void TKProject::protectPassword(SecretSlot& slot, const std::string& password, std::string& stored,
                                const std::string& label) {
    if (password.empty()) {
        // A secret this session could not reach stays named in the file, so
        // a session with the store running gets it back.
        if (slot.state == TKPasswordState::Missing && !slot.reference.empty()) {
            stored = slot.reference;
            return;
        }
        // No password and nothing to recover: the stored text and the slot are both cleared, so a
        // password the user removed does not come back with the next load.
        stored.clear();
        slot = {};
        return;
    }
    // An unchanged password keeps its reference, so repeated saves do not fill the store with
    // copies of it.
    if (slot.state == TKPasswordState::Remembered && slot.resolved == password &&
        !slot.reference.empty()) {
        stored = slot.reference;
        return;
    }
    // A changed password gets a new reference, so copies of the project
    // file keep the password they were saved with.
    const std::string reference = newSecretReference();
    if (secretStore().store(reference, label, password) == SecretStatus::Ok) {
        slot = {TKPasswordState::Remembered, reference, password};
        stored = reference;
    } else {
        // The store refused, so the file carries no password at all rather than a readable one.
        // The password in use stays in the settings, and the state records that it was not
        // remembered.
        slot = {TKPasswordState::NotRemembered, {}, {}};
        stored.clear();
    }
}

// Has to run before the settings are written, because it sets the two stored texts that
// writeProjectSettings puts into the stream.
void TKProject::protectPasswords() {
    TKProjectSettings& s = m_settings;
    protectPassword(m_ftpSecret, s.ftp.password, s.storedFtpPassword,
                    "Show Crafter FTP password (" + s.ftp.server + ")");
    protectPassword(m_smtpSecret, s.emailInfo.smtp.password, s.storedSmtpPassword,
                    "Show Crafter SMTP password (" + s.emailInfo.smtp.server + ")");
}

// Sorts a stored text into three cases: empty means no password, the reference prefix means a
// lookup in the secret store, and anything else is a password in plain text. The slot is reset
// first, so nothing of an earlier project remains.
void TKProject::unprotectPassword(SecretSlot& slot, std::string& password,
                                  const std::string& stored) {
    slot = {};
    password.clear();
    if (stored.empty())
        return;
    if (stored.compare(0, kSecretReferencePrefix.size(), kSecretReferencePrefix) == 0) {
        std::string secret;
        if (isSecretReference(stored) && secretStore().lookup(stored, secret) == SecretStatus::Ok) {
            slot = {TKPasswordState::Remembered, stored, secret};
            password = secret;
        } else {
            // Text with the prefix is never taken for a password, even if it is malformed. A
            // well-formed reference is kept, so protectPassword can write it back unchanged while
            // the store is out of reach.
            slot = {TKPasswordState::Missing, isSecretReference(stored) ? stored : "", {}};
        }
        return;
    }
    // Older files kept the password as it was typed.
    slot.state = TKPasswordState::Plain;
    password = stored;
}

void TKProject::unprotectPasswords() {
    TKProjectSettings& s = m_settings;
    unprotectPassword(m_ftpSecret, s.ftp.password, s.storedFtpPassword);
    unprotectPassword(m_smtpSecret, s.emailInfo.smtp.password, s.storedSmtpPassword);
}

// ---- Template paths ----------------------------------------------------------

void TKProject::checkTemplatePaths() {
    // An approval holds for one list of paths only, so it is withdrawn whenever the list is built
    // again.
    m_outsidePaths.clear();
    m_outsidePathsApproved = false;
    for (TKTemplateFolder which : kTemplateFolders) {
        std::string& value = *templateField(m_settings, which);
        // Empty values and names that are already in stored form need no change.
        if (value.empty() || normaliseStoredName(value))
            continue;
        const std::string& folder = templateFolderPath(which);
        // An absolute path inside the kind's own template folder is shortened: with the folder
        // "/t/html", the value "/t/html/a/b.html" becomes "a/b.html". Both sides are canonical
        // first, so links and dots do not hide that they belong together.
        if (!isDriveLetterPath(value) && !folder.empty()) {
            std::error_code ec1, ec2;
            const fs::path base = fs::weakly_canonical(fs::path(folder), ec1);
            const fs::path file = fs::weakly_canonical(fs::path(value), ec2);
            if (!ec1 && !ec2) {
                const fs::path rel = file.lexically_relative(base);
                if (!rel.empty() && normaliseStoredName(rel.string())) {
                    value = rel.string();
                    continue;
                }
            }
        }
        // Left as it is but listed; templateFile gives no path for it until m_outsidePathsApproved
        // is set.
        m_outsidePaths.push_back({which, value});
    }
}

std::optional<fs::path> TKProject::templateFile(TKTemplateFolder which) const {
    const std::string& value = *templateField(const_cast<TKProjectSettings&>(m_settings), which);
    if (value.empty())
        return std::nullopt;
    // A stored name is resolved inside the folder of its kind and needs no approval.
    if (normaliseStoredName(value))
        return resolveStoredName(templateFolderPath(which), value);
    // Outside that folder only an approved path starting with "/" is used. Drive-letter and other
    // relative forms give no file.
    if (!m_outsidePathsApproved || isDriveLetterPath(value) || value.front() != '/')
        return std::nullopt;
    return fs::path(value);
}

// ---- Saving ------------------------------------------------------------------------

bool TKProject::fail(TKProgressSink* progress, const std::string& text) {
    m_lastError = text;
    if (progress)
        progress->addError(text);
    return false;
}

bool TKProject::writeProjectFiles(std::string& error) {
    std::vector<TKSceneIndexEntry> entries;
    for (int i = 0; i < m_slides.count(); ++i) {
        const TKSlide* slide = m_slides.getItem(i);
        entries.push_back({slide->name(), slide->number()});
    }
    TKStream index;
    writeSceneIndex(index, entries);
    TKStream project;
    writeProjectSettings(project, m_settings);
    const fs::path folder(m_workFolder);
    // Both files go into the work folder, not the packed project, so a failure here leaves the
    // user's project file as it was.
    if (!index.saveToFile(folder / kIndexFile, 0, &error))
        return false;
    if (!project.saveToFile(folder / kProjectFile, 0, &error))
        return false;
    // A warning, not a failure: the result is still true, and saveToFile keeps this text to show
    // after a successful save.
    if (index.lossy() || project.lossy())
        m_lastError = "Some texts hold characters the project file cannot store; they were "
                      "saved as \"?\".";
    return true;
}

void TKProject::addObjectFiles(const TKSlide& slide, const TKBase& object,
                               std::vector<fs::path>& files) const {
    const fs::path folder(m_workFolder);
    const std::string n = std::to_string(slide.number());
    const std::string id = std::to_string(object.number());
    std::error_code ec;
    // Balloons, notes and texts with speech keep it in a file of their own.
    const std::string speech = speechFileName(slide.number(), object.kind(), object.number());
    if (!speech.empty() && fs::is_regular_file(folder / speech, ec))
        files.push_back(folder / speech);
    // An image has one data file, and the first extension found wins: image 12 of scene 3 is
    // looked for as "3i12.sc51", then .png, then .gif. Images return here, so their events are not
    // searched for clips.
    if (object.kind() == kKindImage) {
        for (const char* ext : {".sc51", ".png", ".gif"}) {
            const fs::path file = folder / (n + "i" + id + ext);
            if (fs::is_regular_file(file, ec)) {
                files.push_back(file);
                break;
            }
        }
        return;
    }
    // Each event clip with its peaks file.
    for (int e = 1; e <= kEventCount; ++e) {
        if (!kindStoresEvent(object.kind(), e))
            continue;
        for (const auto& clip : object.event(e).audioClips)
            for (const fs::path& file : {clip->getFileName(), clip->getSpectrumFileName()})
                if (!file.empty() && fs::is_regular_file(file, ec))
                    files.push_back(file);
    }
}

void TKProject::projectMediaFiles(std::vector<fs::path>& files) const {
    const fs::path folder(m_workFolder);
    std::error_code ec;
    auto addIfExists = [&](const fs::path& file) {
        if (fs::is_regular_file(file, ec))
            files.push_back(file);
    };
    addIfExists(folder / "sound.mp3");
    const std::vector<std::string> listing = folderListing(m_workFolder);
    // The length test asks for at least one character before the extension, and it also keeps the
    // subtraction from wrapping on short names.
    for (const std::string& name : listing)
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".hmod") == 0)
            files.push_back(folder / name);
    addIfExists(folder / "preloader.sc51");
    addIfExists(folder / "logo.sc51");
    addIfExists(folder / "menu.xml");
    // Other backgrounds do not use this file, so a leftover from an earlier choice is not packed.
    if (m_settings.backgroundType == 2 && m_settings.backgroundPicture == "custom")
        addIfExists(folder / "wallpaper.sc51");
}

void TKProject::sceneMediaFiles(const TKSlide& slide, std::vector<fs::path>& files) const {
    const fs::path folder(m_workFolder);
    std::error_code ec;
    auto addIfExists = [&](const fs::path& file) {
        if (fs::is_regular_file(file, ec))
            files.push_back(file);
    };
    for (const auto& clip : slide.audioItems()) {
        addIfExists(clip->getFileName());
        addIfExists(clip->getSpectrumFileName());
    }
    const TKKeyStrokesCollection& keys = slide.keystrokes();
    // Key pictures are stored by name; a name that cannot be resolved in the work folder is left
    // out instead of stopping the save.
    for (int k = 0; k < keys.count(); ++k)
        for (const TKKImageEx& image : keys.getItem(k)->images())
            if (auto file = resolveMediaName(folder, image.name + ".sc51"))
                addIfExists(*file);
    const TKLayersCollection& layers = slide.layers();
    for (int k = 0; k < layers.count(); ++k)
        addObjectFiles(slide, *layers.getItem(k), files);
}

// Does more than list: each scene is saved and its thumbnail written on the way. On an error or a
// cancel the list comes back empty with cancelled set, and m_lastError tells the two apart.
std::vector<fs::path> TKProject::packList(TKProgressSink* progress, bool& cancelled) {
    cancelled = false;
    std::vector<fs::path> files;
    const fs::path folder(m_workFolder);
    std::error_code ec;
    auto addIfExists = [&](const fs::path& file) {
        if (fs::is_regular_file(file, ec))
            files.push_back(file);
    };
    addIfExists(folder / kIndexFile);
    addIfExists(folder / kProjectFile);
    projectMediaFiles(files);

    const int count = m_slides.count();
    for (int i = 0; i < count; ++i) {
        TKSlide& slide = *m_slides.getItem(i);
        if (progress) {
            progress->setBar((i + 1) * 100 / count);
            progress->processMessages();
        }
        std::string error;
        // Must come before the scene's files are collected, since addIfExists looks for what is on
        // disk at that moment.
        if (!slide.saveToFile(&error)) {
            m_lastError = error.empty() ? "Cannot save scene \"" + slide.name() + "\"" : error;
            cancelled = true;
            files.clear();
            return files;
        }
        const std::string n = std::to_string(slide.number());
        files.push_back(slide.sceneFilePath());
        if (TKSceneCharacter* character = slide.character())
            addIfExists(character->getDataFileName());
        const fs::path data = slide.frames().dataFilePath();
        if (fs::is_regular_file(data, ec)) {
            // Closed so that the scene does not hold the file open while the pack reads it.
            slide.frames().closeDataFile();
            files.push_back(data);
        }
        const fs::path thumb = folder / (n + "th.sc51");
        if (!saveCompressedBitmap(slide.thumbnail(), thumb, &error)) {
            m_lastError = "Cannot save the thumbnail of scene \"" + slide.name() + "\": " + error;
            cancelled = true;
            files.clear();
            return files;
        }
        files.push_back(thumb);
        sceneMediaFiles(slide, files);
        // Asked once per scene, so a cancel takes effect after the scene being saved is complete.
        if (progress && progress->cancelled()) {
            cancelled = true;
            files.clear();
            return files;
        }
    }
    return files;
}

bool TKProject::saveToFile(TKProgressSink* progress) {
    m_lastError.clear();
    // Refuses before anything is written and names the scenes in question, because the new pack
    // would contain only the scenes that were loaded.
    if (mustAskBeforeSaving()) {
        std::string names;
        for (const TKUnreadScene& scene : m_unreadScenes)
            names += (names.empty() ? "" : ", ") + scene.name;
        return fail(progress,
                    "Saving would lose the scenes that could not be read: " + names + ".");
    }
    if (m_folder.empty() || m_fileName.empty() || m_workFolder.empty())
        return fail(progress, "Movie cannot be saved.");
    if (progress)
        progress->setBar(0);
    if (TKSlide* current = getCurrentSlide()) {
        // Brings the current scene's picture up to date, as both the pack's thumbnail and the
        // scene's own thumbnail file are taken from it.
        current->setThumbnailDirty(true);
        m_host->refreshThumbnail(*current);
    }
    m_fileMajorVersion = kStreamMajorVersion;
    m_fileMinorVersion = kStreamMinorVersion;

    protectPasswords();
    std::string error;
    if (!writeProjectFiles(error))
        return fail(progress, "Movie cannot be saved: " + error);
    // Keeps the warning about replaced characters, since later steps may overwrite m_lastError; it
    // is put back after a successful save.
    const std::string lossNote = m_lastError;

    // The project file never leaves its own name: the backup is a second
    // name (or a copy) of it, and the new pack replaces it atomically.
    const fs::path target = filePath();
    // Saves that were killed before leave their temporary files beside it.
    removeStaleTemporaries(target);
    fs::path backup = target;
    backup.replace_extension(".~psc");
    std::error_code ec;
    bool haveBackup = false;
    if (fs::is_regular_file(target, ec)) {
        // A hard link cannot be made over an existing name, so an old backup has to go first.
        fs::remove(backup, ec);
        fs::create_hard_link(target, backup, ec);
        // Some file systems have no hard links; a full copy does the same job there.
        if (ec) {
            ec.clear();
            fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec);
        }
        // Without a backup the save ends here, while the old project file is still untouched.
        if (ec)
            return fail(progress,
                        "Cannot create the backup \"" + backup.string() + "\": " + ec.message());
        haveBackup = true;
    }
    auto dropBackup = [&] {
        if (haveBackup) {
            std::error_code ignored;
            fs::remove(backup, ignored);
        }
    };

    TPackFiles pack;
    pack.setMovieLength(getTotalDuration());
    getThumbnail(pack.thumbnail());
    bool stopped = false;
    const std::vector<fs::path> files = packList(progress, stopped);
    if (stopped) {
        dropBackup();
        // A cancel leaves m_lastError equal to the earlier note and is not reported; a different
        // text means that a scene or thumbnail could not be saved.
        if (!m_lastError.empty() && m_lastError != lossNote) {
            if (progress)
                progress->addError(m_lastError);
        }
        return false;
    }
    for (const fs::path& file : files)
        pack.addFile(file);
    if (!pack.pack(target)) {
        dropBackup();
        return fail(progress, pack.errorText());
    }
    dropBackup();
    // The file now holds just the loaded scenes, so there is nothing unread left to warn about.
    m_unreadScenes.clear();
    m_unreadScenesAccepted = false;
    m_lastError = lossNote;
    setModified(false);
    if (progress)
        progress->setBar(100);
    // The scene history ends with a save; insertions made before it can no longer be undone.
    if (m_undoSlides)
        m_undoSlides->clear();
    return true;
}

// ---- Loading -----------------------------------------------------------------------------

namespace {

// Loads "<n>th.sc51" into the scene's thumbnail and deletes it; without a
// usable file the thumbnail is rendered again later.
void takeThumbnailFile(TKSlide& slide, const fs::path& folder) {
    const fs::path file = folder / (std::to_string(slide.number()) + "th.sc51");
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        slide.setThumbnailDirty(true);
        return;
    }
    QImage picture;
    if (loadCompressedBitmap(picture, file) && !picture.isNull()) {
        // The picture belongs to the scene just loaded, so it is marked as current and need not be
        // rendered.
        slide.thumbnail() = picture;
        slide.setThumbnailDirty(false);
    } else {
        slide.setThumbnailDirty(true);
    }
    fs::remove(file, ec);
}

} // namespace

// Returns false only when the index itself cannot be read. A scene that fails is noted in
// m_unreadScenes and the loop goes on, so one damaged scene does not cost the others. A cancel
// returns true with the flag set, and loadFromFile then cleans up.
bool TKProject::readScenes(TKProgressSink* progress, bool& cancelled) {
    cancelled = false;
    const fs::path folder(m_workFolder);
    TKStream index;
    std::string error;
    if (!index.loadFromFile(folder / kIndexFile, &error))
        return fail(progress, "Movie cannot be opened: " + error);
    std::vector<TKSceneIndexEntry> entries;
    if (!readSceneIndex(index, entries, &error))
        return fail(progress, "Movie cannot be opened: " + error);

    std::set<uint16_t> numbers;
    uint16_t highest = 0;
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        const TKSceneIndexEntry& entry = entries[i];
        // Taken before the scene is tried, so that unread scenes count too.
        highest = std::max(highest, entry.number);
        if (progress) {
            progress->setBar(int((i + 1) * 100 / count));
            progress->processMessages();
        }
        // Scene files are named by number, so a second scene with the same number would read and
        // later overwrite the first one's files.
        if (!numbers.insert(entry.number).second) {
            m_unreadScenes.push_back(
                {entry.name, entry.number,
                 "another scene has the number " + std::to_string(entry.number)});
        } else {
            auto owned = std::make_unique<TKSlide>(*this);
            TKSlide* slide = owned.get();
            slide->setName(entry.name);
            slide->setNumber(entry.number);
            slide->frames().setFileName(m_workFolder + std::to_string(entry.number));
            m_slides.append(std::move(owned));
            std::string why;
            if (slide->loadFromFile(&why)) {
                takeThumbnailFile(*slide, folder);
                // Frees the decoded picture, so a project with many scenes does not keep one in
                // memory for each of them.
                slide->releaseImageCache();
            } else {
                m_unreadScenes.push_back({entry.name, entry.number, why});
                if (progress)
                    progress->addError(why.empty() ? "Cannot read scene \"" + entry.name + "\""
                                                   : why);
                // The failed scene was appended just before and is therefore the last one; taking
                // it out and resetting the pointer destroys it.
                m_slides.take(m_slides.count() - 1).reset();
            }
        }
        if (progress && progress->cancelled()) {
            cancelled = true;
            break;
        }
    }
    // New scenes must never take the number, and so the files, of a scene
    // of the file, read or not.
    m_settings.lastSceneNumber = std::max(m_settings.lastSceneNumber, highest);
    return true;
}

bool TKProject::loadFromFile(TKProgressSink* progress) {
    m_lastError.clear();
    m_unreadScenes.clear();
    m_unreadScenesAccepted = false;
    if (progress)
        progress->setBar(0);
    const fs::path source = filePath();
    const fs::path folder(m_workFolder);
    if (m_workFolder.empty())
        return fail(progress, "Movie cannot be opened.");

    removeStaleTemporaries(source);
    TPackFiles pack;
    // The current pack format is tried first, and only a file that fails there is tested for being
    // a cabinet. If it is neither, the error of the pack is shown.
    if (!pack.unpack(source, folder)) {
        if (!isCabinetFile(source))
            return fail(progress, pack.errorText());
        // Older program versions packed the folder as a cabinet; whatever the
        // failed unpack left goes first.
        deleteFolderTree(m_workFolder, m_workFolder);
        std::string error;
        if (!extractCabinet(source, folder, &error))
            return fail(progress, "Movie cannot be opened: " + error);
    }

    TKStream stream;
    std::string error;
    if (!stream.loadFromFile(folder / kProjectFile, &error))
        return fail(progress, "Movie cannot be opened: " + error);
    // Accepts everything up to 11.0, so 11.1 and 12.0 are refused. A newer layout would be
    // misread, as the stream has no tags to skip by.
    if (stream.majorVersion() > 11 || (stream.majorVersion() == 11 && stream.minorVersion() > 0))
        return fail(progress, "Incorrect file version number.");

    // Starts from the project's present settings, which supply the values for fields an old file
    // lacks. m_settings itself is replaced only after the read succeeded.
    TKProjectSettings read = m_settings;
    TKProjectReadNotes notes;
    if (!readProjectSettings(stream, read, &notes, &error))
        return fail(progress, "Movie cannot be opened: " + error);
    m_fileMajorVersion = stream.majorVersion();
    m_fileMinorVersion = stream.minorVersion();
    m_settings = std::move(read);
    // Files before version 80 bring .hmod files that are not kept; left in place,
    // projectMediaFiles would pack them into the next save.
    if (notes.deleteHmodFiles)
        for (const std::string& name : folderListing(m_workFolder))
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".hmod") == 0) {
                std::error_code ec;
                fs::remove(folder / name, ec);
            }
    if (notes.resetMenuStyle) {
        // The host writes the menu style anew, but only if the project had a menu file. This comes
        // before measureMenuHeight, which reads the font from the same file.
        std::error_code ec;
        if (fs::is_regular_file(folder / "menu.xml", ec))
            m_host->saveMenuStyle(folder / "menu.xml");
    }
    // Sample projects never publish into the program's folder.
    if (sameFolder(m_folder, ucommon().samplesFolder))
        m_settings.outputFolder = getDefaultMoviesFolder();
    // Needs the new m_settings in place, because it turns the stored texts just read into working
    // passwords.
    unprotectPasswords();
    checkTemplatePaths();

    bool cancelled = false;
    if (!readScenes(progress, cancelled))
        return false;
    measureMenuHeight();
    // The scenes read so far are dropped and the work folder is deleted, so a cancelled load
    // leaves no half-open project.
    if (cancelled) {
        cleanup();
        return false;
    }
    if (progress)
        progress->setBar(100);
    updateStatusText();
    // Comes last so that a modified flag set by any step above does not stay on a project just
    // opened.
    setModified(false);
    return true;
}

void TKProject::cleanup() {
    // The character panel is detached before the scenes are destroyed, so it does not keep
    // pointing at one of them. The work folder goes last, once no scene is left that could use its
    // files.
    m_host->detachCharacterPanel();
    m_slides.clear();
    m_host->showInThumbnails(nullptr);
    if (!m_workFolder.empty())
        deleteFolderTree(m_workFolder);
}

} // namespace sc
