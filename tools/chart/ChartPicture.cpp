/*
 * Lays a chart out as columns of five lanes, draws it through a headless window and saves the
 * frame as a PNG. renderChartPicture loads the chart twice: the first load gives the picture's
 * size, the second makes the notes with the window's renderer in place. Layout turns counts and
 * lanes into points, and buildPicture and its helpers hang sprites and labels on one root node by
 * those points. The Director's renderer is shared state: it is swapped for the window's while the
 * second load and the drawing run, and put back afterwards.
 */
#include "ChartPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "charts/ChartLoader.h"
#include "charts/Note.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "sdl/Window.h"

namespace {

// Layout of one column, in design units.
constexpr float kLaneWidth = 48;
constexpr float kLanesWidth = 5 * kLaneWidth;
constexpr float kLeftGutter = 96;
constexpr float kRightGutter = 84;
// 96 + 240 + 84 = 420 units. The left gutter holds the bar numbers and the right one the tempo
// values.
constexpr float kColumnWidth = kLeftGutter + kLanesWidth + kRightGutter;
constexpr float kMargin = 40;
constexpr float kColumnHeight = 1600;
// A 4/4 bar is 9600 counts long, so a full column holds 96000 counts on its 1600 units of height.
constexpr int64_t kCountsPerColumn = 10 * 9600;  // ten 4/4 bars
constexpr int kMaxColumns = 64;
// Limit for the longer side of the frame in pixels. 64 columns are 26880 units wide and are scaled
// down by about 0.305 to meet it.
constexpr float kMaxFramePixels = 8192;
constexpr float kNoteWidth = kLaneWidth - 6;
constexpr float kFontSize = 15;

// Picked by the lane number modulo 2, so lanes 1, 3 and 5 take the second, lighter colour.
const engine::Color3B kLaneColors[2] = {{26, 30, 44}, {34, 38, 56}};
const engine::Color3B kBarColor{200, 205, 220};
const engine::Color3B kTempoColor{255, 180, 60};

// Maps counts and lanes to design coordinates. The range from first to last is cut into columns of
// equal length in counts, each starting where the one before ends. There are between 1 and 64
// columns, and countsPerColumn_ stays above zero, as the divisions below need.
class Layout {
  public:
    Layout(int64_t first, int64_t last) : first_(first) {
        // At least one count, so that an empty or reversed range still gives one column.
        const int64_t span = std::max<int64_t>(last - first, 1);
        countsPerColumn_ = kCountsPerColumn;
        // Rounded up: a span of 200000 counts needs 3 columns of 96000.
        columns_ = static_cast<int>((span + countsPerColumn_ - 1) / countsPerColumn_);
        if (columns_ > kMaxColumns) {
            // A very long chart is squeezed so that it still fits one picture.
            countsPerColumn_ = (span + kMaxColumns - 1) / kMaxColumns;
            columns_ = static_cast<int>((span + countsPerColumn_ - 1) / countsPerColumn_);
        }
        columns_ = std::max(columns_, 1);
    }
    int columns() const { return columns_; }
    engine::Size designSize() const { return {columns_ * kColumnWidth, kColumnHeight + 2 * kMargin}; }
    int columnOf(int64_t count) const {
        // A count outside the range lands in the first or last column instead of a column that
        // does not exist. The chart's very end may fall exactly on the edge after the last column.
        return std::clamp(static_cast<int>((count - first_) / countsPerColumn_), 0, columns_ - 1);
    }
    float laneLeft(int column) const { return column * kColumnWidth + kLeftGutter; }
    float laneX(int column, int line) const { return laneLeft(column) + (line - 0.5f) * kLaneWidth; }
    float y(int column, int64_t count) const {
        // The column's start is taken off in whole counts before the change to float, so large
        // counts late in a chart lose no precision. A count 48000 into a column of 96000 lies at
        // 40 + 800 = 840.
        const int64_t from = first_ + column * countsPerColumn_;
        return kMargin +
               static_cast<float>(count - from) * kColumnHeight / static_cast<float>(countsPerColumn_);
    }
    int64_t columnStart(int column) const { return first_ + column * countsPerColumn_; }
    int64_t columnEnd(int column) const { return columnStart(column + 1); }

  private:
    int64_t first_;
    int64_t countsPerColumn_;
    int columns_ = 1;
};

// Adds a one-colour rectangle to the parent. The position is that of the anchor: the default is
// the lower left corner, and {0.5, 0} is the middle of the bottom edge. Returns null, with nothing
// added, when the sprite cannot be made.
engine::Sprite* plain(engine::Node* parent, float x, float y, float width, float height,
                      engine::Color3B color, engine::Vec2 anchor = {0, 0}) {
    engine::Sprite* s = engine::Sprite::createPlain({0, 0, width, height}, color);
    if (s == nullptr) {
        return nullptr;
    }
    s->setAnchorPoint(anchor);
    s->setPosition(x, y);
    parent->addChild(s);
    return s;
}

void label(engine::Node* parent, const std::string& text, float x, float y, engine::Color3B color,
           engine::Vec2 anchor) {
    // Looked up once, at the first label, and kept for the process, so the search folder must be
    // set before then. A failed lookup is kept as well, and the picture is then drawn without
    // text.
    static const std::string font = [] {
        const std::string packaged = engine::FileUtils::instance().fullPathFor("fonts/NotoSans.ttf");
        // Before the content is built the system's copy of the same family serves.
        return packaged.empty() ? engine::FileUtils::instance().fullPathFor(
                                      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
                                : packaged;
    }();
    if (font.empty()) {
        return;
    }
    engine::Label* l = engine::Label::createWithTTF(text, font, kFontSize);
    if (l == nullptr) {
        return;
    }
    l->setColor(color);
    l->setAnchorPoint(anchor);
    l->setPosition(x, y);
    // Order 5 puts the text above the notes at 3 and the hold bars at 2.
    parent->addChild(l, 5);
}

// The note as the game draws it: its own picture and turn, scaled to the lane.
void drawNote(engine::Node* parent, const Note& note, float x, float y) {
    engine::Sprite* s = engine::Sprite::createWithTexture(note.getTexture());
    if (s == nullptr) {
        return;
    }
    // The lower limit of 1 keeps the division sound for a picture of no width. One factor scales
    // both sides: a picture 84 wide is halved to 42 and keeps its proportions.
    const float width = std::max(1.0f, s->getContentSize().width);
    s->setScale(kNoteWidth / width);
    s->setRotation(note.getRotation());
    s->setPosition(x, y);
    parent->addChild(s, 3);
}

// Draws one piece for each column the hold passes through, cut at the column's edges. With columns
// of 96000 counts from 0, a hold from 90000 to 100000 gets a piece from y 1540 to 1640 in column 0
// and one from 40 to about 107 in column 1.
void drawHoldBar(engine::Node* parent, const Layout& layout, const Note& start, const Note& end) {
    for (int column = layout.columnOf(start.getEndCount()); column <= layout.columnOf(end.getEndCount());
         ++column) {
        const float from = layout.y(column, std::max(start.getEndCount(), layout.columnStart(column)));
        const float to = layout.y(column, std::min(end.getEndCount(), layout.columnEnd(column)));
        // A hold that ends exactly on a column's edge has its end counted in the next column,
        // where the piece has no height.
        if (to <= from) {
            continue;
        }
        engine::Sprite* bar = engine::Sprite::create("game/9.png");
        const float x = layout.laneX(column, start.getLine());
        // Without the picture a plain bar of half the note's width marks the hold.
        if (bar == nullptr) {
            plain(parent, x, from, kNoteWidth * 0.5f, to - from, {120, 200, 255}, {0.5f, 0});
            continue;
        }
        const engine::Size size = bar->getContentSize();
        bar->setAnchorPoint({0.5f, 0});
        // Width and height are scaled apart from each other, so the picture is stretched to the
        // length of the piece.
        bar->setScaleX(kNoteWidth * 0.7f / std::max(1.0f, size.width));
        bar->setScaleY((to - from) / std::max(1.0f, size.height));
        bar->setPosition(x, from);
        parent->addChild(bar, 2);
    }
}

std::string tempoText(float bpm) {
    char text[32];
    // %g leaves out needless zeros: 120 is written "120" and 132.5 stays "132.5".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(bpm));
    return text;
}

// From the first bar or note to the end of the chart or its last note.
Layout chartLayout(const ChartPlanner& loader) {
    int64_t first = loader.offsetCounts;
    int64_t last = loader.chartEndCount + loader.offsetCounts;
    for (const ChartNote& note : loader.chartNotes()) {
        first = std::min(first, note.endCount);
        // One count past the note, so that the note lies inside the range. With a start of 0, a
        // note at 96000 gives a span of 96001 and thereby a second column of its own.
        last = std::max(last, note.endCount + 1);
    }
    return Layout(first, last);
}

// The chart with the sprites the game shows for its notes.
void buildPicture(engine::Node* root, ChartLoader& loader) {
    const Layout layout = chartLayout(loader);
    const engine::Size design = layout.designSize();
    // The background goes in first, then the lanes, then the lines. These share the default order,
    // so the order of adding decides what lies on top.
    plain(root, 0, 0, design.width, design.height, {12, 13, 20});

    for (int column = 0; column < layout.columns(); ++column) {
        for (int lane = 1; lane <= 5; ++lane) {
            plain(root, layout.laneLeft(column) + (lane - 1) * kLaneWidth, kMargin, kLaneWidth, kColumnHeight,
                  kLaneColors[lane % 2]);
        }
    }
    for (int i = 0; i < loader.barTableCount; ++i) {
        // The table holds a bar's start without the offset, so it is added here, as chartLayout
        // adds it to the chart's end.
        const int64_t count = loader.barTable[i].startCount + loader.offsetCounts;
        const int column = layout.columnOf(count);
        const float y = layout.y(column, count);
        plain(root, layout.laneLeft(column), y, kLanesWidth, 2, kBarColor, {0, 0.5f});
        // The bar's number as the chart writes it, and its length when it is not 4/4.
        const BarRecord& record = loader.barTable[i];
        char number[32];
        if (record.numerator == record.denominator) {
            std::snprintf(number, sizeof number, "%03d", i + 1);
        } else {
            // The twelfth bar in 3/4 reads "3/4 012"; in 4/4 it reads just "012".
            std::snprintf(number, sizeof number, "%d/%d %03d", record.numerator, record.denominator, i + 1);
        }
        // Anchored at its right edge, so a longer text grows into the left gutter and not over the
        // lanes.
        label(root, number, layout.laneLeft(column) - 6, y, kBarColor, {1, 0.5f});
    }
    for (int i = 0; i < loader.tempoCount; ++i) {
        const TempoRecord& tempo = loader.tempoTable[i];
        const int column = layout.columnOf(tempo.count);
        const float y = layout.y(column, tempo.count);
        // A short mark from the edge of the lanes, 10 units long; the value starts 4 units after
        // it.
        plain(root, layout.laneLeft(column) + kLanesWidth, y, 10, 2, kTempoColor, {0, 0.5f});
        label(root, tempoText(tempo.bpm), layout.laneLeft(column) + kLanesWidth + 14, y, kTempoColor,
              {0, 0.5f});
    }
    std::vector<const Note*> notes;
    for (size_t i = 0; i < loader.chartNotes().size(); ++i) {
        // A note the loader does not show gives null and is left out of both passes below.
        if (const Note* note = loader.showNote(i)) {
            notes.push_back(note);
        }
    }
    for (const Note* note : notes) {
        // Kind 6 starts a hold, and the connected note is its end. This runs after the notes have
        // all been made, as it needs both. A start with no connected note gets no bar but is still
        // drawn below.
        if (note->getKind() == 6 && note->getConnectedNote() != nullptr) {
            drawHoldBar(root, layout, *note, *note->getConnectedNote());
        }
    }
    for (const Note* note : notes) {
        const int column = layout.columnOf(note->getEndCount());
        drawNote(root, *note, layout.laneX(column, note->getLine()), layout.y(column, note->getEndCount()));
    }
}

}  // namespace

bool renderChartPicture(const std::string& chartPath, const ChartSettings& settings,
                        const std::string& outPng, std::string& error) {
    // The chart is loaded once without pictures to size the picture, then again through the
    // window's renderer, so that the notes carry the game's own pictures.
    const LoadedChart sizing = loadChart(chartPath, settings);
    // Both failures that return early come before the renderer is swapped, so there is nothing to
    // put back on those paths.
    if (!sizing.readable) {
        error = sizing.problems.empty() ? "cannot read " + chartPath
                                        : sizing.problems.front().describe(chartPath);
        return false;
    }
    const engine::Size design = chartLayout(*sizing.loader).designSize();
    // Never above 1, so small charts are drawn one pixel to a unit. The full 64 columns, 26880 by
    // 1680 units, become a frame of 8192 by 512 pixels.
    const float scale = std::min(1.0f, kMaxFramePixels / std::max(design.width, design.height));

    sdl::WindowSettings windowSettings;
    windowSettings.title = "velnari-chart";
    windowSettings.headless = true;
    windowSettings.width = std::max(1, static_cast<int>(std::lround(design.width * scale)));
    windowSettings.height = std::max(1, static_cast<int>(std::lround(design.height * scale)));
    std::unique_ptr<sdl::Window> window = sdl::Window::open(windowSettings, &error);
    if (!window) {
        return false;
    }
    // Lets the drawing keep to design units whatever the scale of the frame.
    window->setDesignSize(design);

    engine::Director& director = engine::Director::instance();
    engine::Renderer* previous = director.getRenderer();
    // Must be set before the second load, since the notes get their textures through the
    // Director's renderer.
    director.setRenderer(&window->renderer());
    bool saved = false;
    {
        // The reference is taken before the pointer is moved into loadChart; the object itself
        // stays where it is, owned by chart until this block ends. The block also makes root and
        // chart go away while the window and its renderer still exist.
        auto drawn = std::make_unique<ChartLoader>();
        ChartLoader& loader = *drawn;
        const LoadedChart chart = loadChart(chartPath, settings, std::move(drawn));
        engine::RefPtr<engine::Node> root(engine::Node::create());
        buildPicture(root.get(), loader);
        // Asked for before the frame is drawn; the capture is looked for once endFrame has run.
        window->requestCapture();
        engine::Renderer& renderer = window->renderer();
        renderer.beginFrame({0, 0, 0, 255});
        // A neutral start: no transform, white and full opacity leave the nodes' own places and
        // colours as they are.
        const engine::DrawState state{engine::AffineTransform::identity(), engine::Color3B::white(), 255};
        root->visit(renderer, state, false);
        renderer.endFrame();
        if (!window->hasCapture()) {
            error = "the frame could not be read back";
        } else if (!window->takeCapture().savePNG(outPng)) {
            error = "cannot write " + outPng;
        } else {
            saved = true;
        }
        // Lets go of what the pool still holds now, before the window closes, so that no sprite
        // outlives the renderer that made its texture.
        engine::AutoreleasePool::instance().drain();
    }
    director.setRenderer(previous);
    return saved;
}
