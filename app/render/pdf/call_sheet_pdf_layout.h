#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

struct CallSheet;
struct CallSheetTemplate;
struct TemplateColumn;
class PdfFont;

// Where everything of a printed call sheet goes: a pure function from the sheet, its template and
// the faces' metrics to pages of placed boxes and texts, which CallSheetPdfBuilder then paints. The
// page count is known before anything is painted, so every footer can say "Page n of m".
//
// Coordinates are points from the page's top-left corner, y down (the painter turns them into the
// PDF's y-up page space). Pages are US Letter landscape, 792 x 612, with a margin of 18 on every
// side: the text area is x 18..774, y 18..594.
//
// The rules of the flow:
// - A text line is (ascent + descent) x size high, its baseline ascent x size below its top. A
//   text wider than its room wraps at spaces (a word wider than the room at any character); an
//   empty text is one line high. Widths are the faces' advances (PdfFont), without kerning.
// - Borders lie on a box's edge, inside it, and take no room: padding is measured from the edge.
// - The footer line ("Page n of m", 8 pt, #757575, right-aligned) sits at the foot of the text
//   area; the body ends where it begins.
// - The first page starts with the title block (title in bold 18 filling the row, the subtitle in
//   11 pt #616161 after it, both standing on the row's bottom; 6 of space under the row); the other
//   pages start with the body.
// - The body flows in rows: the legend's rows (9 x 9 swatch, 3 of space, the label in 8 pt; items 10
//   apart, rows 4 apart), then rows of column blocks 175 wide, 8 apart, as many as fit side by side
//   (four), each row 8 below what precedes it (the legend, or the row before). A row never splits:
//   one that does not fit below what the page holds goes to the next page. Spacing before a row is
//   dropped at the top of every page after the first (on the first, the title block precedes it).
// - A column is cut into blocks by weight (columnBlocks). A block still taller than the body of a
//   page after the first is cut between slots into pieces that fit, each titled with the column
//   title and " (cont.)", with the label of the group it continues repeated and script numbers
//   running on; a single slot too tall for any page stands in a piece of its own. Nothing is
//   dropped.
// - A script slot follows a cell 12 wide holding its number ("7."), widened for the whole group
//   when its last number is wider than 10 ("100.").
class CallSheetPdfLayout {
public:
    static constexpr double kPageWidth = 792.0;
    static constexpr double kPageHeight = 612.0;
    static constexpr double kMargin = 18.0;
    static constexpr double kBlockWidth = 175.0;
    static constexpr double kBlockSpacing = 8.0;
    // A block closes before a group that would bring its weight above this.
    static constexpr int kMaxBlockWeight = 24;

    // The metrics of one face per unit of font size.
    struct FaceMetrics {
        double ascent = 0.8;
        double descent = 0.2;
        std::function<double(QStringView)> advanceWidth;

        static FaceMetrics of(const PdfFont& font);
    };
    struct Metrics {
        FaceMetrics regular;
        FaceMetrics bold;
    };

    enum class Face { regular, bold };
    enum class Corners { all, top };

    struct Box {
        QRectF rect;
        std::optional<QColor> fill;
        std::optional<QColor> border;
        double borderWidth = 0.0;
        double radius = 0.0;
        Corners corners = Corners::all;
    };
    struct Text {
        // Start of the baseline.
        QPointF baseline;
        QString text;
        Face face = Face::regular;
        double size = 8.0;
        QColor color = Qt::black;
        bool struck = false;
        // The text's advance at its size.
        double width = 0.0;
    };

    // A part of a column block: the slots `firstSlot` .. `endSlot` - 1 of group `group`.
    struct GroupPart {
        int group = 0;
        int firstSlot = 0;
        int endSlot = 0;
        friend bool operator==(const GroupPart&, const GroupPart&) = default;
    };
    // A block as cut from its column: its title and its groups, whole (before splitting) or in part.
    struct ColumnBlock {
        int column = 0;
        QString title;
        QList<GroupPart> parts;
    };
    struct PlacedBlock {
        ColumnBlock block;
        QRectF rect;
    };

    struct Page {
        // In painting order; every text is painted after every box.
        QList<Box> boxes;
        QList<Text> texts;
        QList<PlacedBlock> blocks;
    };

    // Cuts column c into blocks: a group of a situations column weighs 2, another group its
    // effective slot count + 1; a block closes before a group that would bring it above
    // kMaxBlockWeight (a heavier group stands alone); a column without groups gives one empty
    // block. The first block is titled with the column's effective title, the others with it and
    // " (cont.)". Every group is taken whole (all of its effective slots).
    static QList<ColumnBlock> columnBlocks(const CallSheet& sheet, int column, const TemplateColumn& templateColumn);

    // The pages of the sheet printed from its template, footers included.
    static QList<Page> layout(const CallSheet& sheet, const CallSheetTemplate& sheetTemplate, const Metrics& metrics);

    // The title block's subtitle: "vs " and the trimmed opponent, and the printed week, joined by
    // "   |   "; empty when there is neither.
    static QString subtitle(const CallSheet& sheet);
};
