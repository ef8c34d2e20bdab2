#pragma once
// How a row of the buddy tree is drawn: captions bold, italic, silver or sky blue by the node's
// place in the tree. The style draws the row, its selection and its image; the caption is drawn
// from a laid-out copy kept per caption and font, since laying text out again for every row of
// every repaint was most of the cost of showing an update of thousands of friends.
//
// Every change of the list's rows makes the view lay out and repaint all it shows, while most
// of the rows shown look as they did. A row in its plain state (not selected, not under the
// mouse, without the focus, on the view's own solid background) is therefore drawn once into a
// picture kept per node and copied on later repaints for as long as its caption, image, look,
// size and the view's palette, font and style stay the same. The picture is drawn exactly as
// the row would be, in the format of the surface it is copied to; rows in any other state, and
// surfaces the picture could not match, are drawn directly.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>

class QStyle;

namespace parloo {

class BuddyTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The view asks it of the first row each time it lays the tree out (all rows are of one
    // height): the last answer is given again while the row and the option are the same.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Whether plain rows are kept as pictures (on by default); off, every row is drawn anew.
    void SetKeepRows(bool keep);
    int KeptRows() const { return int(m_rows.size()); }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    // The caption's font and colour by the node's place; an invalid colour keeps the style's.
    struct Look {
        bool bold = false;
        bool italic = false;
        QColor colour;
    };
    static Look lookOf(const QModelIndex &index, const QString &caption,
                       const QStyleOptionViewItem &option);
    // Draws the row as the style and the caption make it, text already taken out of `opt`.
    void drawRow(QPainter *painter, QStyleOptionViewItem &opt, const QString &caption,
                 const QColor &pen) const;

    // A row kept as a picture, with everything its pixels depend on.
    struct KeptRow {
        QString caption;
        int image = 0;
        QRgb pen = 0;
        int font = 0;  // bold and italic
        int state = 0;
        int features = 0;
        int placement = 0;  // position in the row, direction, alignments, elision
        QSize size;
        QSize decorationSize;
        qint64 palette = 0;
        qreal ratio = 1;
        QImage::Format format = QImage::Format_Invalid;
        QImage picture;
        quint64 used = 0;
    };
    void forgetOldRows(int keep) const;

    // The last size asked and what it was worked out from.
    struct SizeAsked {
        QString caption;
        int image = -1;
        int font = 0;
        int features = 0;
        int placement = 0;
        QRect rect;
        QSize decorationSize;
        QFont viewFont;
        const QStyle *style = nullptr;
        QSize size;
    };
    mutable SizeAsked m_lastSize;

    bool m_keepRows = true;
    mutable QHash<QString, QStaticText> m_captions;  // by font key + caption
    mutable QHash<const void *, KeptRow> m_rows;  // by node
    mutable QFont m_rowFont;  // the view's font and style the kept rows were drawn with
    mutable const QStyle *m_rowStyle = nullptr;
    mutable quint64 m_paints = 0;
};

}  // namespace parloo
