#pragma once
// Edits one text style (font name, size, colour, bold, italic) with a sample.
#include "i18n/LanguageFile.h"
#include "settings/Options.h"

#include <QDialog>
#include <QAbstractButton>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTextEdit;

namespace parloo {

class MessageBoxes;
class PreferencesPrompts;

// The colour swatch: a click or Space opens the colour chooser.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_color;
};

class TFontDlg : public QDialog, public CaptionTarget {
    Q_OBJECT
public:
    TFontDlg(MessageBoxes &boxes, PreferencesPrompts &prompts, QWidget *parent = nullptr);

    QComboBox *ComboBox1;  // font names
    QComboBox *ComboBox2;  // sizes
    ColorSwatch *Shape1;
    QGroupBox *gbStyle;
    QCheckBox *chkBold;
    QCheckBox *chkItalic;
    QTextEdit *RichEdit1;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    bool Changed = false;

    // Sets the controls from the style; withStyle shows the Style group (the title fonts).
    // Clears the changed flag.
    void Prepare(const TFontType &font, bool withStyle);
    // Writes the controls into the style: colour, size (10 when not a number), name, and for
    // the title fonts bold and italic.
    void Result(TFontType &font) const;

    // Windows colour values 0x00BBGGRR.
    static QColor FromWindowsColor(int32_t value);
    static int32_t ToWindowsColor(const QColor &c);

    void ApplyLanguage(const QString &language);
    QList<Control> captionControls() const override;
    void setControlCaption(const QString &name, const QString &caption) override;

    static constexpr int kFullHeight = 266;

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void updateSample();
    void markChanged();

    MessageBoxes &m_boxes;
    PreferencesPrompts &m_prompts;
    bool m_filling = false;
    bool m_withStyle = true;
};

}  // namespace parloo
