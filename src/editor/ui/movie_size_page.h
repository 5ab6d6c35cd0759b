// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace sc {

// The name and frame size of a new movie, with the movie size presets and
// "Custom" (the dialogs that make a new movie embed it).
class THelperFrame : public QWidget {
    Q_OBJECT

public:
    // The page starts with defaultName and 960 x 600.
    explicit THelperFrame(const QString& defaultName, QWidget* parent = nullptr);

    // Both sizes take the values; the first preset of exactly that size is
    // chosen, else "Custom", and the sizes can be typed only with "Custom".
    void setProjectSize(int width, int height);
    // The sizes as typed, clamped to 100..2000.
    int projectWidth() const;
    int projectHeight() const;
    // The name typed, trimmed and cleaned; the default name when nothing
    // usable is left.
    QString projectName() const;
    const QString& defaultName() const { return m_defaultName; }

    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* sizeBox() const { return m_sizes; }
    QSpinBox* widthBox() const { return m_width; }
    QSpinBox* heightBox() const { return m_height; }

private:
    void sizeChosen();
    void enableSizes();

    QString m_defaultName;
    QLineEdit* m_name = nullptr;
    QComboBox* m_sizes = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    bool m_loading = false;
};

} // namespace sc
