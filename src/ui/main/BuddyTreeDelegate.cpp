/*
 * Paints the buddy tree's rows. Each caption gets its colour, bold or italic from where it sits
 * relative to the Online and Offline groups (lookOf). The item's panel, icon and focus are drawn
 * by the style with the text removed, and the caption is then drawn from a cache of prepared
 * QStaticText. When SetKeepRows is on, a row in its plain state is drawn once into a picture per
 * node, then copied on later paints as long as every input that shapes its pixels is unchanged. A
 * change of style or font drops all kept pictures, and the least recently shown go when too many
 * are kept. sizeHint remembers its last answer.
 */
#include "ui/main/BuddyTreeDelegate.h"

#include "settings/Options.h"
#include "ui/common/UiText.h"
#include "ui/common/WindowLook.h"
#include "ui/main/BuddyItemModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <vector>

namespace parloo {

namespace {

// Whether the caption is the group's text followed by its count, " (n)".
bool IsGroupCaption(const QString &caption, const QString &group)
{
    // For example, with group text G, the caption "G (3)" matches, while "G" alone or "GX (3)" do
    // not.
    return caption.startsWith(group) && QStringView(caption).mid(group.size()).startsWith(u" (");
}

QPalette::ColorGroup groupOf(const QStyleOptionViewItem &opt)
{
    // Disabled wins over active: a disabled view in an active window uses the Disabled colours.
    return !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                : QPalette::Inactive;
}

// The surface the painter draws on, when a picture of its format copied to it gives the very
// pixels drawing there would: the raster engine on an image, whole device pixels, no opacity or
// blending of its own.
const QImage *plainSurface(const QPainter *painter)
{
    QPaintEngine *engine = painter->paintEngine();
    // Only the raster engine painting on a QImage qualifies, because the surface is then an image
    // whose format the picture can copy.
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    if (painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    const QTransform &t = painter->worldTransform();
    // Only whole-pixel translations qualify. For example, an x offset of 10.5 is rejected, because
    // a copied picture would not land on the pixels that drawing would touch.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) ||
        t.dy() != std::round(t.dy()))
        return nullptr;
    const auto *image = static_cast<const QImage *>(engine->paintDevice());
    const qreal ratio = painter->device()->devicePixelRatio();
    // The ratio must be a whole number and the same as the image's. For example, 2 on a 2x image
    // qualifies, while 1.5 does not.
    if (ratio != std::round(ratio) || ratio != image->devicePixelRatio())
        return nullptr;
    return image;
}

// The brush the view's viewport fills its background with, when that is one opaque colour.
QColor plainBackground(const QStyleOptionViewItem &opt)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
    const QWidget *viewport = view ? view->viewport() : nullptr;
    // A viewport that does not fill its own background, or that a style sheet styles, has no
    // single known colour, and an invalid colour keeps the row from being kept.
    if (!viewport || !viewport->autoFillBackground() ||
        viewport->testAttribute(Qt::WA_StyledBackground))
        return {};
    const QBrush &brush = viewport->palette().brush(viewport->backgroundRole());
    // A pattern or a translucent colour would not equal the fill of the picture, so only a solid,
    // opaque brush is used.
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
        return {};
    return brush.color();
}

}  // namespace

BuddyTreeDelegate::Look BuddyTreeDelegate::lookOf(const QModelIndex &index, const QString &caption,
                                                  const QStyleOptionViewItem &option)
{
    const QModelIndex parent = index.parent();
    const QString parentCaption =
        parent.isValid() ? parent.data(Qt::DisplayRole).toString() : QString();
    // Each text is asked of the string table only when a rule needs it (most rows need one).
    const QString online = UiText("OnlineCaption");
    Look look;
    // Children of the Online group, friend-list groups included, are bold in window text. The rule
    // returns before the Offline caption is looked up.
    if (parent.isValid() && IsGroupCaption(parentCaption, online)) {
        look.colour = option.palette.color(QPalette::WindowText);
        look.bold = true;
        return look;
    }
    const QString offline = UiText("OfflineCaption");
    // Buddies under Offline are italic in window text, and the Offline group itself is dim italic
    // while hidden, else bold in the group colour.
    if (parent.isValid() && IsGroupCaption(parentCaption, offline)) {
        look.colour = option.palette.color(QPalette::WindowText);
        look.italic = true;
    } else if (IsGroupCaption(caption, offline)) {
        if (Options.HideOffline) {
            look.colour = kDimText;
            look.italic = true;
        } else {
            look.colour = kGroupCaptionText;
            look.bold = true;
        }
    } else if (!parent.isValid() && caption.startsWith(online)) {
        look.colour = kGroupCaptionText;
        look.bold = true;
    }
    // Any other row, such as a buddy inside a friend-list group, keeps an invalid colour, and the
    // palette's text colour applies.
    return look;
}

void BuddyTreeDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const Look look = lookOf(index, option->text, *option);
    if (look.bold)
        option->font.setBold(true);
    if (look.italic)
        option->font.setItalic(true);
    // Selected items keep the highlight-text colour the style gives them.
    if (look.colour.isValid())
        option->palette.setColor(QPalette::Text, look.colour);
}

QSize BuddyTreeDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // An explicit size from the model is honoured as it stands.
    if (index.data(Qt::SizeHintRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    SizeAsked asked;
    asked.caption = index.data(Qt::DisplayRole).toString();
    asked.image = index.data(BuddyItemModel::ImageRole).toInt();
    const Look look = lookOf(index, asked.caption, option);
    asked.font = (look.bold ? 1 : 0) | (look.italic ? 2 : 0);
    asked.features = int(option.features);
    // The enums are packed into bit fields: direction in bits 0 to 1, elide mode from bit 2,
    // decoration position from bit 5, display alignment from bit 8 and decoration alignment from
    // bit 18.
    asked.placement = int(option.direction) | int(option.textElideMode) << 2 |
                      int(option.decorationPosition) << 5 | int(option.displayAlignment) << 8 |
                      int(option.decorationAlignment) << 18;
    asked.rect = option.rect;
    asked.decorationSize = option.decorationSize;
    asked.viewFont = option.font;
    asked.style = option.widget ? option.widget->style() : QApplication::style();
    const SizeAsked &last = m_lastSize;
    // A single remembered answer: repeated asks for the same row with the same option skip the
    // style's text layout.
    if (last.style == asked.style && last.image == asked.image && last.font == asked.font &&
        last.features == asked.features && last.placement == asked.placement &&
        last.rect == asked.rect && last.decorationSize == asked.decorationSize &&
        last.caption == asked.caption && last.viewFont == asked.viewFont)
        return last.size;
    asked.size = QStyledItemDelegate::sizeHint(option, index);
    m_lastSize = std::move(asked);
    return m_lastSize.size;
}

void BuddyTreeDelegate::SetKeepRows(bool keep)
{
    m_keepRows = keep;
    // Pictures from an earlier period of keeping are never reused.
    m_rows.clear();
}

void BuddyTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // A row in its plain state may be copied from its picture. What the picture's pixels
    // depend on is the view's option, the node's caption and image and the caption's look: a
    // kept picture is told by those before the option is filled in from the model.
    const void *node = index.internalPointer();
    const QImage *surface = nullptr;
    QColor background;
    // Selected, hovered, focused and alternating rows, or a background brush from the option, are
    // always drawn in full and never kept.
    if (m_keepRows && node &&
        !(option.state &
          (QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus)) &&
        !(option.features & QStyleOptionViewItem::Alternate) &&
        option.backgroundBrush.style() == Qt::NoBrush) {
        surface = plainSurface(painter);
        if (surface)
            background = plainBackground(option);
    }
    KeptRow want;
    if (surface && background.isValid()) {
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        // Every kept picture was drawn with the previous style and font, so all of them are
        // dropped when either changes.
        if (style != m_rowStyle || !(option.font == m_rowFont)) {
            m_rows.clear();
            m_rowStyle = style;
            m_rowFont = option.font;
        }
        want.caption = index.data(Qt::DisplayRole).toString();
        want.image = index.data(BuddyItemModel::ImageRole).toInt();
        const Look look = lookOf(index, want.caption, option);
        // Selected rows never reach this point, so the pen is the look's colour or the palette's
        // text colour for the row's state.
        want.pen = (look.colour.isValid() ? look.colour
                                          : option.palette.color(groupOf(option), QPalette::Text))
                       .rgba();
        want.font = (look.bold ? 1 : 0) | (look.italic ? 2 : 0);
        want.state = int(option.state);
        want.features = int(option.features);
        // Like sizeHint's packing, with the item's position in the row in the low 3 bits, shifting
        // the others up.
        want.placement = int(option.viewItemPosition) | int(option.direction) << 3 |
                         int(option.textElideMode) << 5 | int(option.decorationPosition) << 8 |
                         int(option.displayAlignment) << 10 | int(option.decorationAlignment) << 20;
        want.size = option.rect.size();
        want.decorationSize = option.decorationSize;
        // The background colour is folded into the palette's key, so a new viewport fill also
        // misses.
        want.palette = option.palette.cacheKey() ^ qint64(background.rgba()) << 32;
        want.ratio = surface->devicePixelRatio();
        want.format = surface->format();
        const auto kept = m_rows.find(node);
        // Every input must match the kept one, and the caption is compared last, as the most
        // costly.
        if (kept != m_rows.end() && kept->image == want.image && kept->pen == want.pen &&
            kept->font == want.font && kept->state == want.state &&
            kept->features == want.features && kept->placement == want.placement &&
            kept->size == want.size && kept->decorationSize == want.decorationSize &&
            kept->palette == want.palette && kept->ratio == want.ratio &&
            kept->format == want.format && kept->caption == want.caption) {
            // The counter marks this picture as the most recently shown, for forgetOldRows.
            kept->used = ++m_paints;
            painter->drawImage(option.rect.topLeft(), kept->picture);
            return;
        }
    }

    // The palette is read as the view gives it: the caption's colour goes to the pen alone.
    QStyleOptionViewItem opt = option;
    // The base class's initStyleOption is used, not this class's override, so the palette's text
    // colour stays as the view gives it.
    QStyledItemDelegate::initStyleOption(&opt, index);
    const Look look = lookOf(index, opt.text, opt);
    const QPalette::ColorGroup group = groupOf(opt);
    const QColor pen = (opt.state & QStyle::State_Selected)
                           ? opt.palette.color(group, QPalette::HighlightedText)
                       : look.colour.isValid() ? look.colour
                                               : opt.palette.color(group, QPalette::Text);
    const QString caption = opt.text;
    // The style draws the panel, icon and focus without text, and drawRow draws the caption
    // itself.
    opt.text.clear();
    if (look.bold)
        opt.font.setBold(true);
    if (look.italic)
        opt.font.setItalic(true);
    // A background brush set by the model appears only after the option is filled in, and it also
    // sends the row down the full drawing path.
    if (!surface || !background.isValid() || opt.backgroundBrush.style() != Qt::NoBrush) {
        drawRow(painter, opt, caption, pen);
        return;
    }

    // Drawn into a picture of the surface's format on the view's background, as it would be
    // drawn on the surface itself.
    QImage picture(opt.rect.size() * want.ratio, want.format);
    picture.setDevicePixelRatio(want.ratio);
    // Filled with the viewport's colour, so antialiased edges blend as they would on the surface.
    picture.fill(background);
    {
        QPainter p(&picture);
        // If painting on the picture cannot begin, the row is drawn on the surface directly and
        // nothing is kept.
        if (!p.isActive()) {
            drawRow(painter, opt, caption, pen);
            return;
        }
        // The picture's painter starts from the surface painter's state, so the drawing matches.
        p.setFont(painter->font());
        p.setPen(painter->pen());
        p.setBrush(painter->brush());
        p.setBackground(painter->background());
        p.setLayoutDirection(painter->layoutDirection());
        p.setRenderHints(painter->renderHints());
        QStyleOptionViewItem local = opt;
        // The row is drawn at the picture's origin, not at its place in the view.
        local.rect.moveTo(0, 0);
        drawRow(&p, local, caption, pen);
    }
    // The row right of its caption is the view's background, already there: the picture keeps
    // what is left of it, and copying it moves fewer pixels.
    QImage backgroundPixel(1, 1, want.format);
    backgroundPixel.fill(background);
    const QRgb plain = backgroundPixel.pixel(0, 0);
    int width = picture.width();
    // Columns are dropped from the right while every pixel in the column equals the background.
    // For example, a 400-wide picture whose caption ends at column 150 keeps 150 columns.
    for (bool blank = true; width > 0 && blank;) {
        for (int y = 0; y < picture.height() && blank; ++y)
            blank = picture.pixel(width - 1, y) == plain;
        if (blank)
            --width;
    }
    if (width < picture.width()) {
        picture = picture.copy(0, 0, width, picture.height());
        // Set on the trimmed copy, so it is drawn at the row's logical size.
        picture.setDevicePixelRatio(want.ratio);
    }
    painter->drawImage(option.rect.topLeft(), picture);

    // Enough pictures for the view three times over; the least recently shown go first.
    const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
    // For example, a 600-pixel viewport with 18-pixel rows shows 34 rows, which gives a limit of
    // 102. At that point the cache is trimmed to the 68 most recently shown.
    const int rowsShown =
        view ? view->viewport()->height() / std::max(1, opt.rect.height()) + 1 : 64;
    const int limit = std::max(64, 3 * rowsShown);
    if (m_rows.size() >= limit)
        forgetOldRows(limit * 2 / 3);
    want.picture = std::move(picture);
    want.used = ++m_paints;
    m_rows.insert(node, std::move(want));
}

void BuddyTreeDelegate::forgetOldRows(int keep) const
{
    if (m_rows.size() <= keep)
        return;
    std::vector<quint64> used;
    used.reserve(size_t(m_rows.size()));
    for (const KeptRow &row : std::as_const(m_rows))
        used.push_back(row.used);
    // Each stored counter value is distinct, because each comes from ++m_paints. nth_element
    // places at cut the smallest of the keep largest values, and removing everything below it
    // leaves exactly keep rows.
    const auto cut = used.end() - keep;
    std::nth_element(used.begin(), cut, used.end());
    const quint64 oldest = *cut;  // the oldest that stays
    m_rows.removeIf([oldest](const auto &entry) { return entry.value().used < oldest; });
}

void BuddyTreeDelegate::drawRow(QPainter *painter, QStyleOptionViewItem &opt,
                                const QString &caption, const QColor &pen) const
{
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The item's panel, icon and focus frame are drawn here, and the empty text leaves the caption
    // to the code below.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (caption.isEmpty())
        return;

    // The caption sits one pixel further inside the style's text margin on both sides.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                               .adjusted(margin, 0, -margin, 0);
    // The font's key and the caption, split by a newline, name a prepared text. The whole cache is
    // dropped once it passes 4096 entries.
    const QString key = opt.font.key() + QLatin1Char('\n') + caption;
    auto cached = m_captions.find(key);
    if (cached == m_captions.end()) {
        if (m_captions.size() > 4096)
            m_captions.clear();
        QStaticText text(caption);
        text.setTextFormat(Qt::PlainText);  // names come from the service: never markup
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared for the untransformed font, the way it is drawn below.
        text.prepare(QTransform(), opt.font);
        cached = m_captions.insert(key, text);
    }
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(pen);
    // Whatever is drawn, the caption never spills outside its text area.
    painter->setClipRect(textRect, Qt::IntersectClip);
    if (cached->size().width() > textRect.width()) {
        // Too long for the row: end it in an ellipsis, as item views do.
        const QString elided =
            QFontMetrics(opt.font).elidedText(caption, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
        painter->restore();
        return;
    }
    // Centred vertically. For example, an 18-pixel text area and a 14-pixel-high text give a top 2
    // pixels below the area's top.
    const qreal top = textRect.top() + (textRect.height() - cached->size().height()) / 2;
    painter->drawStaticText(QPointF(textRect.left(), top), *cached);
    painter->restore();
}

}  // namespace parloo
