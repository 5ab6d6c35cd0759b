// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

namespace sc {

// The year the splash shows: the current one, never before 2015.
int splashYear(int currentYear);

// Draws a text of the splash at (x, y) (top left) and makes the area under
// it opaque: every pixel from x to x + width + 10 and from y to y + height,
// both ends included, that lies in the picture gets alpha 255.
void drawSplashText(QImage& picture, int x, int y, const QString& text, const QColor& colour,
                    const QFont& font);

// The splash window of the start: a borderless picture with the version,
// the notice line and a status line below.
class TSplashForm : public QWidget {
    Q_OBJECT

public:
    TSplashForm();

    // Our own background picture, drawn in code.
    static QImage backgroundPicture();
    // The background with the version and the notice drawn on it.
    static QImage splashPicture(const QString& version, int year);
    // A copy of the splash picture with the status line.
    QImage statusPicture(const QString& status) const;

    // Redraws the splash with a new status line and shows it at once.
    void setStatus(const QString& status);
    QString status() const { return m_status; }
    const QImage& shownPicture() const { return m_shown; }

signals:
    void statusChanged(const QString& status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QImage m_shown;
    QString m_status;
};

// The one splash of the start-up; showSplash creates and shows it with
// "Loading...", hideSplash frees it. setSplashStatus does nothing without it.
void showSplash();
void setSplashStatus(const QString& status);
void hideSplash();
TSplashForm* splashForm();

} // namespace sc
