// The drawings both sides make: a table of cases, each a canvas size and a
// list of GDI operations, drawn exactly as the library draws (a 1-bit
// bottom-up DIB section {black, white} in a memory DC, filled with the white
// stock brush, black pens, transparent text in black).
//
// The including file makes the GDI names visible unqualified (windows.h, or
// the Linux stand-in's namespace) and defines KV_FACE(p) turning a
// const char16_t* into the face pointer CreateFontW takes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace probe {

struct Op {
    enum Kind { Ellipse, Rectangle, Line, Text } kind = Ellipse;
    int pen = 0;                    // figures and lines
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // box, segment, or text reference (x1, y1)
    int height = 0, width = 0, escapement = 0, weight = 400;
    unsigned align = 0;
    std::u16string face;
    std::u16string text;
};

struct Case {
    std::string name;
    std::string group;
    int width = 0, height = 0;
    std::vector<Op> ops;
};

inline constexpr unsigned kLeftTop = 0, kCenterTop = 6, kCenterBottom = 6 | 8, kLeftBaseline = 24;

inline Op figure(Op::Kind kind, int pen, int l, int t, int r, int b) {
    Op op;
    op.kind = kind;
    op.pen = pen;
    op.x1 = l, op.y1 = t, op.x2 = r, op.y2 = b;
    return op;
}

inline Op text(int x, int y, unsigned align, int height, int width, int escapement, int weight,
               std::u16string s, std::u16string face = u"宋体") {
    Op op;
    op.kind = Op::Text;
    op.x1 = x, op.y1 = y;
    op.align = align, op.height = height, op.width = width, op.escapement = escapement;
    op.weight = weight, op.face = std::move(face), op.text = std::move(s);
    return op;
}

inline std::string num(int v) { return v < 0 ? "m" + std::to_string(-v) : std::to_string(v); }

inline std::vector<Case> allCases() {
    std::vector<Case> cases;
    auto add = [&](std::string group, std::string name, int w, int h, std::vector<Op> ops) {
        cases.push_back({group + "-" + name, group, w, h, std::move(ops)});
    };

    // Ellipses: circles and ovals, even and odd box sizes.
    const int boxes[][4] = {{10, 10, 210, 210}, {10, 10, 211, 211}, {10, 20, 250, 170},
                            {11, 21, 250, 172}, {7, 9, 40, 30}};
    for (int pen : {0, 1, 2, 3, 24, 25}) {
        for (int b = 0; b < 5; ++b) {
            const int* x = boxes[b];
            add("ellipse", "p" + num(pen) + "-b" + num(b), 260, 230,
                {figure(Op::Ellipse, pen, x[0], x[1], x[2], x[3])});
        }
    }
    for (int pen : {1, 20, 21}) {
        add("rect", "p" + num(pen) + "-a", 260, 200, {figure(Op::Rectangle, pen, 10, 10, 250, 190)});
        add("rect", "p" + num(pen) + "-b", 260, 200, {figure(Op::Rectangle, pen, 11, 13, 240, 181)});
    }
    for (int pen : {0, 1, 2, 3, 4, 5, 20, 21}) {
        add("line", "p" + num(pen), 260, 260,
            {figure(Op::Line, pen, 20, 30, 240, 30), figure(Op::Line, pen, 30, 40, 30, 240),
             figure(Op::Line, pen, 50, 50, 230, 230), figure(Op::Line, pen, 40, 200, 240, 150),
             figure(Op::Line, pen, 200, 40, 170, 240), figure(Op::Line, pen, 240, 60, 60, 61)});
    }

    // Text. A square canvas with the reference point in the middle holds the
    // text turned any way.
    auto textCase = [&](const std::string& group, const std::u16string& s, const std::string& label,
                        unsigned align, int height, int width, int escapement, int weight,
                        int dx = 0) {
        const int n = static_cast<int>(s.size());
        const int side = (n + 2) * height + 24;
        const int c = side / 2;
        std::string name = label + "-h" + num(height) + "-w" + num(width) + "-e" + num(escapement) +
                           "-W" + num(weight) + "-a" + num(static_cast<int>(align));
        if (dx != 0) name += "-dx" + num(dx);
        add(group, name, side, side, {text(c + dx, c, align, height, width, escapement, weight, s)});
    };
    // Single glyphs and weights over the cell heights.
    for (int h : {40, 57, 80, 101, 120, 160, 200}) {
        for (int weight : {400, 700, 900}) {
            textCase("glyph", u"之", "zhi", kCenterTop, h, 0, 0, weight);
            textCase("glyph", u"国", "guo", kCenterTop, h, 0, 0, weight);
        }
    }
    // The platform note's measured example, and the alignments.
    for (int weight : {400, 700, 900}) {
        add("align", "zhi-lefttop-h160-W" + num(weight), 400, 400,
            {text(100, 100, kLeftTop, 160, 0, 0, weight, u"之")});
        for (unsigned align : {kLeftTop, kCenterTop, kCenterBottom, kLeftBaseline}) {
            textCase("align", u"公司专用章", "gongsi", align, 80, 0, 0, weight);
            textCase("align", u"印", "yin", align, 101, 0, 0, weight);
            textCase("align", u"印", "yin", align, 101, 0, 0, weight, 1);
        }
    }
    // Escapements, both vertical alignments the round seal uses.
    for (int e : {0, 450, -450, 900, -900, 1800, -1234, 2345, 3000}) {
        for (unsigned align : {kCenterTop, kCenterBottom}) {
            for (int h : {101, 160}) {
                textCase("esc", u"国", "guo", align, h, 0, e, 700);
                textCase("esc", u"专用章", "zyz", align, h, 0, e, 700);
            }
            textCase("esc", u"之", "zhi", align, 120, 0, e, 400);
        }
    }
    // Given widths: the face's own average width, narrower and wider.
    for (int h : {80, 160}) {
        // 77 is the face's tmAveCharWidth at a cell of 160.
        const int ave = (h * 77 + 80) / 160;
        for (int w : {h * 3 / 10, h * 45 / 100, ave - 1, ave, h * 6 / 10}) {
            for (int weight : {400, 700}) {
                for (int e : {0, -1234}) {
                    textCase("width", u"国", "guo", kCenterTop, h, w, e, weight);
                    textCase("width", u"公司专用章", "gongsi", kCenterTop, h, w, e, weight);
                }
            }
        }
    }
    // The other seal faces: a Kai face with one weight, a Hei face with a
    // real bold, and half-width digits in the Song face.
    for (const auto& [label, face] : {std::pair<std::string, std::u16string>{"kai", u"楷体"},
                                      std::pair<std::string, std::u16string>{"hei", u"黑体"}}) {
        for (int weight : {400, 700, 900}) {
            for (int e : {0, -1234}) {
                for (int h : {101, 160}) {
                    const std::u16string s = u"专用章";
                    const int side = 5 * h + 24;
                    add("face", label + "-h" + num(h) + "-e" + num(e) + "-W" + num(weight), side, side,
                        {text(side / 2, side / 2, kCenterTop, h, 0, e, weight, s, face)});
                }
            }
        }
    }
    for (int weight : {400, 700}) {
        for (int e : {0, 900, -1234}) {
            for (int w : {0, 30}) {
                textCase("digits", u"No.1234567890", "song", kCenterTop, 80, w, e, weight);
            }
        }
    }
    return cases;
}

}  // namespace probe
