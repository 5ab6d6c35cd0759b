// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/splash_form.h"

#include "common/common_unit.h"

#include <QApplication>
#include <QDate>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>

namespace sc {

namespace {

// Paints the start-up splash in code and keeps its single window current while the program loads.
// The card, version and notice are drawn once into a base picture; each status text then goes onto
// a fresh copy, which paintEvent puts on the screen. The free functions at the end share one
// guarded pointer to the window: showSplash fills it, setSplashStatus works only while it is set,
// and hideSplash clears it and deletes the window.
constexpr int kSplashWidth = 520;
constexpr int kSplashHeight = 310;

QFont splashFont(int pointSize) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(pointSize);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// QPointer turns null by itself when the form is destroyed, so callers test it instead of tracking
// who deleted the window.
QPointer<TSplashForm>& splashInstance() {
    static QPointer<TSplashForm> form;
    return form;
}

} // namespace

int splashYear(int currentYear) {
    return currentYear < 2015 ? 2015 : currentYear;
}

// The picture needs 32-bit pixels with alpha in the top byte, as Format_ARGB32 has, because the
// rows are written as QRgb values.
void drawSplashText(QImage& picture, int x, int y, const QString& text, const QColor& colour,
                    const QFont& font) {
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    {
        // The painter has its own block so that it has ended before the loop below writes to the
        // same pixels directly.
        QPainter p(&picture);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QPoint(x, y + metrics.ascent()), text);
    }
    // Clamping to 0 and to the picture's size lets a text hang over an edge. For x = 96 and a text
    // 200 wide, columns 96 to 306 become opaque; only the alpha bits change, the colour stays.
    for (int yy = std::max(y, 0); yy <= y + h && yy < picture.height(); ++yy) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(yy));
        for (int xx = std::max(x, 0); xx <= x + w + 10 && xx < picture.width(); ++xx)
            row[xx] = row[xx] | 0xFF000000u;
    }
}

TSplashForm::TSplashForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing the window only hides it; hideSplash does the deleting.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The base picture has to exist before setStatus, which copies it, and before the window takes
    // its size.
    m_picture = splashPicture(QString::fromStdString(ucommon().programVersion),
                              splashYear(QDate::currentDate().year()));
    setFixedSize(m_picture.size());
    setStatus(tr("Loading..."));
}

QImage TSplashForm::backgroundPicture() {
    QImage image(kSplashWidth, kSplashHeight, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; this also keeps the corners outside the rounded card
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(4, 4, kSplashWidth - 8, kSplashHeight - 8), 14, 14);
    QLinearGradient fill(0, 0, 0, kSplashHeight);
    fill.setColorAt(0.0, QColor(0x3A, 0x3F, 0x48));
    fill.setColorAt(1.0, QColor(0x16, 0x18, 0x1C));
    p.fillPath(card, fill);
    // From here on the clip holds the glow and the text band inside the rounded corners.
    p.setClipPath(card);
    // A lit disc behind the mark.
    QRadialGradient glow(QPointF(130, 120), 150);
    glow.setColorAt(0.0, QColor(0x46, 0xA3, 0xFF, 110));
    glow.setColorAt(1.0, QColor(0x46, 0xA3, 0xFF, 0));
    p.fillRect(image.rect(), glow);
    // The mark: a film frame with a pointer over it.
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 230), 5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(60, 66, 120, 90), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF, 230));
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(70 + i * 22, 74, 10, 8));
        p.drawRect(QRectF(70 + i * 22, 140, 10, 8));
    }
    QPainterPath pointer;
    pointer.moveTo(150, 112);
    pointer.lineTo(150, 172);
    pointer.lineTo(164, 158);
    pointer.lineTo(176, 184);
    pointer.lineTo(186, 179);
    pointer.lineTo(174, 154);
    pointer.lineTo(194, 154);
    pointer.closeSubpath();
    p.setBrush(QColor(0xFF, 0xB0, 0x20));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    p.drawPath(pointer);
    // The name.
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(216, 70, 290, 52), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Show"));
    p.setPen(QColor(0x46, 0xA3, 0xFF));
    p.drawText(QRect(216, 116, 290, 52), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Crafter"));
    // The band of the texts.
    p.fillRect(QRect(0, 214, kSplashWidth, 96), QColor(0, 0, 0, 70));
    return image;
}

QImage TSplashForm::splashPicture(const QString& version, int year) {
    QImage picture = backgroundPicture();
    const QFont small = splashFont(6);
    const int versionWidth = QFontMetrics(small).horizontalAdvance(version);
    // Right-aligned to x = 490: a version 40 pixels wide starts at 450. It is measured with the
    // same font it is drawn in.
    drawSplashText(picture, 490 - versionWidth, 268, version, QColor(0xCA, 0xCA, 0xCA), small);
    drawSplashText(picture, 96, 224,
                   QStringLiteral("Copyright \u00A9 %1 Morvek. All rights reserved.").arg(year),
                   Qt::white, splashFont(7));
    return picture;
}

QImage TSplashForm::statusPicture(const QString& status) const {
    // Drawing on a copy keeps m_picture free of status texts; otherwise each new one would land on
    // top of the last.
    QImage copy = m_picture.copy();
    drawSplashText(copy, 96, 284, status, Qt::white, splashFont(7));
    return copy;
}

void TSplashForm::setStatus(const QString& status) {
    m_status = status;
    m_shown = statusPicture(status).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    emit statusChanged(status);
    // Loading keeps the event loop busy, so the window is painted at once and pending events are
    // run here. User input is left out, so clicks and keys wait in the queue. During construction
    // the window is not visible and this is skipped.
    if (isVisible()) {
        repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TSplashForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode replaces the window's pixels, alpha included, instead of blending the new
    // picture over the old one.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, m_shown);
}

void showSplash() {
    if (splashInstance())
        return;
    auto* form = new TSplashForm;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    // Stored before events run below, so code they call already finds the splash.
    splashInstance() = form;
    form->show();
    form->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void setSplashStatus(const QString& status) {
    if (TSplashForm* form = splashInstance())
        form->setStatus(status);
}

void hideSplash() {
    if (TSplashForm* form = splashInstance()) {
        // Cleared before hiding, so anything called meanwhile sees no splash.
        splashInstance() = nullptr;
        form->hide();
        delete form;
    }
}

TSplashForm* splashForm() {
    return splashInstance();
}

} // namespace sc
