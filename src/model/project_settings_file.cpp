// SPDX-License-Identifier: GPL-3.0-or-later
// "project.sc": the project settings record.
#include "model/project.h"

#include "common/text_utils.h"
#include "common/typed_stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace sc {

namespace {

// Leading code points of UTF-8 text.
std::string firstChars(const std::string& text, size_t count) {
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

std::string underscored(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

int16_t toSmallInt(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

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
    for (int v = 0; v < 256 && written < count; ++v)
        if (set.test(size_t(v))) {
            s.writeByte(uint8_t(v));
            ++written;
        }
}

bool readSet(TKStream& s, TKByteSet& set) {
    const uint8_t count = s.readByte();
    if (s.remaining() < count)
        return false;
    set.reset();
    for (int i = 0; i < count; ++i)
        set.set(s.readByte());
    return true;
}

} // namespace

// ---- project.sc ------------------------------------------------------------

void writeProjectSettings(TKStream& s, const TKProjectSettings& p) {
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
    s.writeString(firstChars(projector.titleBar, 25));
    s.writeByte(projector.fullScreen);
    s.writeByte(projector.autorun);

    const TKImagesOptions& images = p.imagesOptions;
    s.writeByte(images.sceneRange);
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
    if (p.imageCompression == 3)
        p.grayscale = true;
    if (p.imageCompression != 0)
        p.imageCompression = 2;
    p.playerBarStyle = s.readString();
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
    p.soundLoop = v >= 50 ? s.readByte() != 0 : true;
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
        std::string templatePath = s.readString();
        if (v >= 91)
            swf.html.templatePath = std::move(templatePath);
        if (v >= 80) {
            swf.html.pageColor = uint32_t(s.readInteger());
            swf.html.sizeMode = s.readByte();
            swf.html.width = s.readInteger();
            swf.html.height = s.readInteger();
        }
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
        s.readByte();
        projector.system = 0;
        projector.fileName = s.readString();
        projector.titleBar = firstChars(s.readString(), 25);
        projector.fullScreen = s.readByte() != 0;
        projector.autorun = s.readByte() != 0;

        TKImagesOptions& images = p.imagesOptions;
        images.sceneRange = s.readByte();
        const int32_t count = s.readInteger();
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
        p.swfInfo.compressed = s.readByte() != 0;
        p.swfInfo.fileName = shortString(s.readString());
        p.swfInfo.html.fileName = shortString(s.readString());
        s.readString();
        p.projectorOptions.fullScreen = s.readByte() != 0;
        p.projectorOptions.fileName = s.readString();
        p.projectorOptions.system = 0;
        const uint8_t oldFormat = p.exportFormat;
        p.exportFormat = oldFormat == 2 ? 4 : 3;
        p.swfInfo.withHtml = oldFormat == 1;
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
        p.docOptions.fileName = p.swfInfo.fileName;
    }

    if (s.failed())
        return fail("project.sc ends early");
    target = std::move(p);
    if (notes)
        *notes = n;
    return true;
}

} // namespace sc
