// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/image_utils.h"

#include "common/convolution.h"
#include "common/gif_writer.h"
#include "common/text_utils.h"
#include "platform/atomic_file.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace sc {

namespace {

// Holds the picture operations: colour keying, blur, sharpening, HSL shifts, resampling, box
// painting, and saving to and loading from files. Those that walk pixels directly first convert to
// the common 32-bit bitmap format, so that rows can be read as QRgb. Blur and resampling work on
// one axis at a time and weight colours by alpha, so hidden colours do not leak into visible ones.
// Saving picks an encoder by file extension, encodes an opaque copy in memory and only then writes
// the file.
constexpr QRgb kTransparentWhite = 0x00FFFFFF;

// Valid only for 32-bit images. scanLine detaches a shared QImage, so writing through the pointer
// leaves other copies alone.
QRgb* row(QImage& img, int y) {
    return reinterpret_cast<QRgb*>(img.scanLine(y));
}

struct Rect {
    int left, top, right, bottom; // right and bottom exclusive
    bool isEmpty() const { return right <= left || bottom <= top; }
    // Can take the rectangle past empty into reversed edges; isEmpty covers both.
    void shrink(int n) {
        left += n;
        top += n;
        right -= n;
        bottom -= n;
    }
};

// Clips the rectangle to the picture, then overwrites without blending. A reversed rectangle
// writes nothing: with left 5 and right 3 the end is raised to 5, which gives std::fill an empty
// range instead of a backward one.
void fillRect(QImage& img, Rect r, QRgb value) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, img.width());
    r.bottom = std::min(r.bottom, img.height());
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(row(img, y) + r.left, row(img, y) + std::max(r.left, r.right), value);
}

void frameRect(QImage& img, const Rect& r, QRgb value) {
    fillRect(img, {r.left, r.top, r.right, r.top + 1}, value);
    fillRect(img, {r.left, r.bottom - 1, r.right, r.bottom}, value);
    fillRect(img, {r.left, r.top, r.left + 1, r.bottom}, value);
    fillRect(img, {r.right - 1, r.top, r.right, r.bottom}, value);
}

// One pass of the blur over a row or column. The window reaches r pixels
// beyond each end, where the edge pixel repeats.
void blurLine(std::vector<QRgb>& line, int r) {
    const int n = int(line.size());
    // Running totals of alpha and premultiplied colour: entry i holds the sum of the first i
    // pixels. Any window sum is then one subtraction, so the cost per pixel does not grow with the
    // radius.
    std::vector<int64_t> pa(size_t(n) + 1), pr(size_t(n) + 1), pg(size_t(n) + 1), pb(size_t(n) + 1);
    auto premul = [](int c, int a) { return int64_t(c * a / 255); };
    for (int i = 0; i < n; ++i) {
        const QRgb p = line[size_t(i)];
        const int a = qAlpha(p);
        pa[size_t(i) + 1] = pa[size_t(i)] + a;
        pr[size_t(i) + 1] = pr[size_t(i)] + premul(qRed(p), a);
        pg[size_t(i) + 1] = pg[size_t(i)] + premul(qGreen(p), a);
        pb[size_t(i) + 1] = pb[size_t(i)] + premul(qBlue(p), a);
    }
    const QRgb first = line.front(), last = line.back();
    const int64_t window = 2 * int64_t(r) + 1;
    std::vector<QRgb> out(line.size());
    for (int x = 0; x < n; ++x) {
        const int64_t lo = int64_t(x) - r, hi = int64_t(x) + r;
        // Counts of window positions that fall off each end. With n = 5, r = 2 and x = 0 the
        // window is -2..2, so below is 2 and above is 0; three real pixels plus two copies of the
        // first make up the full 5.
        const int64_t below = std::max<int64_t>(0, -lo);
        const int64_t above = std::max<int64_t>(0, hi - (n - 1));
        const size_t a = size_t(std::max<int64_t>(lo, 0)), b = size_t(std::min<int64_t>(hi, n - 1));
        auto sum = [&](const std::vector<int64_t>& p, int64_t firstValue, int64_t lastValue) {
            return p[b + 1] - p[a] + below * firstValue + above * lastValue;
        };
        const int64_t sa = sum(pa, qAlpha(first), qAlpha(last));
        // A wholly transparent window has no colour to recover, and the divisions below would be
        // by zero.
        if (sa == 0) {
            out[size_t(x)] = 0;
            continue;
        }
        const int64_t sr =
            sum(pr, premul(qRed(first), qAlpha(first)), premul(qRed(last), qAlpha(last)));
        const int64_t sg =
            sum(pg, premul(qGreen(first), qAlpha(first)), premul(qGreen(last), qAlpha(last)));
        const int64_t sb =
            sum(pb, premul(qBlue(first), qAlpha(first)), premul(qBlue(last), qAlpha(last)));
        // Dividing by the alpha sum undoes the premultiplication, while alpha itself is averaged
        // over the window. With r = 1, an opaque red pixel between two transparent ones gives sa =
        // 255 and sr = 255: red stays 255 and alpha becomes 255 / 3 = 85.
        out[size_t(x)] =
            qRgba(int(sr * 255 / sa), int(sg * 255 / sa), int(sb * 255 / sa), int(sa / window));
    }
    line.swap(out);
}

// Hue, saturation and lightness in 0..1.
void rgbToHsl(QRgb p, float& h, float& s, float& l) {
    const float r = qRed(p) / 255.0f, g = qGreen(p) / 255.0f, b = qBlue(p) / 255.0f;
    const float cmax = std::max({r, g, b}), cmin = std::min({r, g, b});
    l = (cmax + cmin) * 0.5f;
    // Greys have no hue, and the divisions by the spread further down would be by zero.
    if (cmax == cmin) {
        h = 0;
        s = 0;
        return;
    }
    const float d = cmax - cmin;
    s = l < 0.5f ? d / (cmax + cmin) : d / (2 - cmax - cmin);
    // The largest channel selects a third of the colour circle, in units of one sixth. Pure blue
    // gives 4 + 0, then 4 / 6 = 0.667. Reds leaning to blue come out negative, such as -0.5 / 6,
    // and are moved up by one turn to 0.917.
    if (r == cmax)
        h = (g - b) / d;
    else if (g == cmax)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h /= 6;
    if (h < 0)
        h += 1;
}

QRgb hslToRgb(float h, float s, float l, int alpha) {
    if (s == 0) {
        const int v = int(std::nearbyint(255 * l));
        return qRgba(v, v, v, alpha);
    }
    // m2 and m1 are the highest and lowest channel values, with l midway between them. For h = 0,
    // s = 1, l = 0.5 they are 1 and 0: red, looked up at hue 1/3, gets m2 and so 255, while green
    // at 0 and blue at 2/3 get 0.
    const float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
    const float m1 = 2 * l - m2;
    auto channel = [&](float hue) {
        // The offsets of a third can leave 0..1, so the hue is wrapped back into the circle here.
        hue -= std::floor(hue);
        float v;
        if (6 * hue < 1)
            v = m1 + (m2 - m1) * hue * 6;
        else if (2 * hue < 1)
            v = m2;
        else if (3 * hue < 2)
            v = m1 + (m2 - m1) * (2.0f / 3 - hue) * 6;
        else
            v = m1;
        return std::clamp(int(std::nearbyint(255 * v)), 0, 255);
    };
    return qRgba(channel(h + 1.0f / 3), channel(h), channel(h - 1.0f / 3), alpha);
}

// The Mitchell-Netravali cubic. It is about 0.889 at 0 and 0.056 at 1, dips below zero between 1
// and 2 (about -0.035 at 1.5) and is zero from 2 on. The negative part is why resampled values can
// overshoot and must be clamped.
float mitchell(float x) {
    constexpr float B = 1.0f / 3, C = 1.0f / 3;
    x = std::fabs(x);
    if (x < 1)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) /
               6;
    if (x < 2)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x +
                (8 * B + 24 * C)) /
               6;
    return 0;
}

struct Tap {
    int index;
    float weight;
};

// Filter taps of each target position along one axis; the filter widens when
// shrinking so every source pixel contributes.
std::vector<std::vector<Tap>> mitchellTaps(int srcLen, int dstLen) {
    const double scale = double(dstLen) / srcLen;
    const double widen = scale < 1 ? 1 / scale : 1;
    const double support = 2 * widen;
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(dstLen));
    for (int i = 0; i < dstLen; ++i) {
        // Maps the centre of a target pixel to source coordinates. Shrinking 4 pixels to 2 puts
        // target 0 at 0.5 / 0.5 - 0.5 = 0.5, midway between source pixels 0 and 1.
        const double centre = (i + 0.5) / scale - 0.5;
        const int lo = int(std::floor(centre - support)), hi = int(std::ceil(centre + support));
        float total = 0;
        for (int j = lo; j <= hi; ++j) {
            const float w = mitchell(float((j - centre) / widen));
            if (w == 0)
                continue;
            // Positions beyond the ends use the edge pixel, so one index may occur in several
            // taps; their weights simply add up.
            taps[size_t(i)].push_back({std::clamp(j, 0, srcLen - 1), w});
            total += w;
        }
        // Scales the weights to a sum of 1, so that flat areas keep their value at the borders and
        // at any scale.
        if (total != 0)
            for (Tap& t : taps[size_t(i)])
                t.weight /= total;
    }
    return taps;
}

// The picture with alpha 255 everywhere and its colour bytes as they are: a
// saved file holds no transparency.
QImage opaqueCopy(const QImage& picture) {
    const QImage src = toBitmapFormat(picture);
    // RGB32 marks the image as having no alpha channel, so the encoders have none to store.
    QImage out(src.width(), src.height(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* o = row(out, y);
        for (int x = 0; x < src.width(); ++x)
            o[x] = in[x] | 0xFF000000u;
    }
    return out;
}

// The picture is encoded into memory first, so an encoder failure returns before the target file
// is touched. A quality of -1 asks Qt for the format's default.
bool saveWithQt(const QImage& picture, const std::string& fileName, const char* format,
                int quality) {
    if (isEmptyBitmap(picture))
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(opaqueCopy(picture)))
        return false;
    return writeFileAtomically(fileName, bytes.constData(), size_t(bytes.size())).ok();
}

std::string lowerExtension(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    // A dot before the last slash belongs to a directory: "a.b/pic" has no extension, while
    // "a.b/Pic.JPG" yields ".jpg".
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lowerAscii(std::string_view(fileName).substr(dot));
}

} // namespace

// The key is compared with all 32 bits, alpha included: 0xFFFF00FF matches opaque magenta,
// 0x00FF00FF does not. Matching pixels keep their colour bits and lose their alpha; the others
// become fully opaque, even if they were translucent before.
void makeColorTransparent(QImage& picture, QRgb key) {
    if (isEmptyBitmap(picture))
        return;
    picture = toBitmapFormat(picture);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* p = row(picture, y);
        for (int x = 0; x < picture.width(); ++x)
            p[x] = p[x] == key ? (p[x] & 0x00FFFFFF) : (p[x] | 0xFF000000u);
    }
}

// Runs all passes along the rows, then all passes along the columns of that result. Repeating a
// box blur approaches a smoother, bell-shaped one, and each pass spreads the picture by a further
// radius pixels.
void blurBitmap(QImage& picture, int radius, int passes) {
    if (radius <= 0 || isEmptyBitmap(picture))
        return;
    picture = toBitmapFormat(picture);
    const int w = picture.width(), h = picture.height();
    std::vector<QRgb> line;
    for (int y = 0; y < h; ++y) {
        QRgb* p = row(picture, y);
        line.assign(p, p + w);
        for (int i = 0; i < passes; ++i)
            blurLine(line, radius);
        std::copy(line.begin(), line.end(), p);
    }
    for (int x = 0; x < w; ++x) {
        line.resize(size_t(h));
        for (int y = 0; y < h; ++y)
            line[size_t(y)] = row(picture, y)[x];
        for (int i = 0; i < passes; ++i)
            blurLine(line, radius);
        for (int y = 0; y < h; ++y)
            row(picture, y)[x] = line[size_t(y)];
    }
}

void sharpenBitmap(QImage& picture) {
    if (isEmptyBitmap(picture))
        return;
    // The weights add up to 16 - 8 = 8, the number passed after them; dividing by it leaves a flat
    // area as it was (100 gives 800 / 8). Change the two together.
    convolve3x3({-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8, picture);
}

// Offsets are on the 0..1 scale of each component, and alpha is kept. Greys convert to hue 0, so
// raising the saturation tints them with the hue that hueOffset alone gives, which is red for an
// offset of 0.
void adjustBitmapHSL(QImage& picture, float hueOffset, float saturationOffset,
                     float lightnessOffset) {
    if (isEmptyBitmap(picture))
        return;
    picture = toBitmapFormat(picture);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* p = row(picture, y);
        for (int x = 0; x < picture.width(); ++x) {
            float h, s, l;
            rgbToHsl(p[x], h, s, l);
            // Hue is clamped like the others, not wrapped round the circle.
            h = std::clamp(h + hueOffset, 0.0f, 1.0f);
            s = std::clamp(s + saturationOffset, 0.0f, 1.0f);
            l = std::clamp(l + lightnessOffset, 0.0f, 1.0f);
            p[x] = hslToRgb(h, s, l, qAlpha(p[x]));
        }
    }
}

QSize fitSizeInBox(int width, int height, int boxWidth, int boxHeight) {
    if (width <= 0 || height <= 0)
        return {0, 0};
    // A picture that already fits keeps its size; nothing is enlarged.
    if (width <= boxWidth && height <= boxHeight)
        return {width, height};
    // The smaller scale wins, so the other side fits as well. 400 x 200 in a 100 x 100 box gives
    // sx = 0.25 and sy = 0.5, hence 100 x 50.
    const float sx = float(boxWidth) / float(width);
    const float sy = float(boxHeight) / float(height);
    QSize size = sx > sy ? QSize(int(std::nearbyint(float(width) * sy)), boxHeight)
                         : QSize(boxWidth, int(std::nearbyint(sx * float(height))));
    // A very long thin picture would round to nothing.
    return size.expandedTo(QSize(1, 1));
}

QImage resampleBitmap(const QImage& source, int width, int height) {
    if (isEmptyBitmap(source) || width <= 0 || height <= 0)
        return QImage();
    const QImage src = toBitmapFormat(source);
    const int sw = src.width(), sh = src.height();
    // The weights depend only on the column or the row, so they are computed once per axis rather
    // than per pixel.
    const auto xTaps = mitchellTaps(sw, width);
    const auto yTaps = mitchellTaps(sh, height);

    // Horizontal pass into premultiplied floats, then vertical.
    std::vector<float> mid(size_t(width) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* out = mid.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (const Tap& t : xTaps[size_t(x)]) {
                const QRgb p = in[t.index];
                // Weighting by alpha keeps the colour of transparent pixels out of the sums. Alpha
                // runs from 0 to 1 here, while the colours stay on a 0..255 scale times alpha.
                const float pa = qAlpha(p) / 255.0f * t.weight;
                a += pa;
                r += qRed(p) * pa;
                g += qGreen(p) * pa;
                b += qBlue(p) * pa;
            }
            out[4 * x] = a;
            out[4 * x + 1] = r;
            out[4 * x + 2] = g;
            out[4 * x + 3] = b;
        }
    }
    QImage result(width, height, kBitmapFormat);
    for (int y = 0; y < height; ++y) {
        QRgb* out = row(result, y);
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (const Tap& t : yTaps[size_t(y)]) {
                const float* m = mid.data() + (size_t(t.index) * size_t(width) + size_t(x)) * 4;
                a += m[0] * t.weight;
                r += m[1] * t.weight;
                g += m[2] * t.weight;
                b += m[3] * t.weight;
            }
            const int alpha = std::clamp(int(std::nearbyint(a * 255)), 0, 255);
            // Also catches sums at or below zero, so the division by a below sees only positive
            // values.
            if (alpha == 0) {
                out[x] = kTransparentWhite;
                continue;
            }
            // Undoes the premultiplication. Equal parts of opaque red 200 and a transparent pixel
            // give a = 0.5 and r = 100, so red returns to 200 with alpha 128.
            auto channel = [&](float c) { return std::clamp(int(std::nearbyint(c / a)), 0, 255); };
            out[x] = qRgba(channel(r), channel(g), channel(b), alpha);
        }
    }
    return result;
}

void shrinkBitmapToFit(QImage& picture, int boxWidth, int boxHeight) {
    if (isEmptyBitmap(picture))
        return;
    const QSize fitted = fitSizeInBox(picture, boxWidth, boxHeight);
    // Returning here spares a fitting picture the slight softening that the filter causes even at
    // equal size.
    if (fitted == picture.size())
        return;
    picture = resampleBitmap(picture, fitted.width(), fitted.height());
}

// Replaces the whole content of the picture; only its size is kept. The layers go on in order,
// shadow, fill, border, each overwriting what lies beneath, so a translucent fill does not show
// the shadow through it.
void paintFilledBox(QImage& picture, QRgb borderColour, int borderWidth, bool gradient, QRgb fillA,
                    QRgb fillB, int fillAlpha, bool shadow, bool shadowMarginOnly) {
    if (isEmptyBitmap(picture))
        return;
    picture = toBitmapFormat(picture);
    picture.fill(kTransparentWhite);
    fillAlpha = std::clamp(fillAlpha, 0, 255);
    // A fill alpha of 0 leaves the picture fully transparent, without border or shadow.
    if (fillAlpha == 0)
        return;
    Rect r{1, 1, picture.width() - 1, picture.height() - 1};
    if (shadow) {
        // Widens the margin from 1 to 3 pixels: a 40 x 20 picture gets the box 3, 3, 37, 17. Two
        // blur passes of radius 1 spread the shadow 2 pixels outwards, so it ends just inside the
        // outermost ring. With shadowMarginOnly the margin stays but nothing is drawn in it.
        r.shrink(2);
        if (!shadowMarginOnly) {
            fillRect(picture, r, 0xFF000000u);
            blurBitmap(picture, 1, 2);
        }
    }
    if (r.isEmpty())
        return;
    // Applies to the fill alone; the border is painted with the alpha that its own colour carries.
    const QRgb alphaBits = QRgb(fillAlpha) << 24;
    if (gradient) {
        const int rows = r.bottom - r.top;
        for (int i = 0; i < rows; ++i) {
            // The weight of fillB in 256ths. It starts at 0 and stays below 256: of 10 rows the
            // last gets 9 * 256 / 10 = 230, so the gradient ends a little short of fillB.
            const int w = i * 256 / rows;
            auto mix = [w](int a, int b) { return (a * (256 - w) + b * w) >> 8; };
            const QRgb c = qRgb(mix(qRed(fillA), qRed(fillB)), mix(qGreen(fillA), qGreen(fillB)),
                                mix(qBlue(fillA), qBlue(fillB)));
            fillRect(picture, {r.left, r.top + i, r.right, r.top + i + 1},
                     (c & 0x00FFFFFF) | alphaBits);
        }
    } else {
        fillRect(picture, r, (fillA & 0x00FFFFFF) | alphaBits);
    }
    // Each turn draws a one-pixel ring and steps inwards; a border wider than the box stops once
    // nothing is left.
    for (int i = 0; i < borderWidth && !r.isEmpty(); ++i) {
        frameRect(picture, r, borderColour);
        r.shrink(1);
    }
}

std::string imageSaveDialogFilter() {
    // The order of the entries matters, as completeImageFileName picks an extension by the
    // one-based position of the chosen filter.
    return "Windows Bitmap (*.bmp);;JPEG Image File (*.jpg *.jpeg);;CompuServe GIF (*.gif);;"
           "Portable Network Graphics (*.png)";
}

std::string completeImageFileName(const std::string& chosenName, int filterIndex) {
    const std::string ext = lowerExtension(chosenName);
    if (ext == ".jpeg")
        return chosenName;
    for (const char* known : kImageFileExtensions)
        if (ext == known)
            return chosenName;
    // filterIndex counts from 1, and values outside the table are pulled to its nearest end. An
    // unrecognised extension is kept and the new one is added after it.
    const int index = std::clamp(filterIndex, 1, int(kImageFileExtensions.size()));
    return chosenName + kImageFileExtensions[size_t(index - 1)];
}

// The extension alone decides the format, whatever its case. An unknown or absent one returns
// false and writes nothing.
bool saveBitmap32ToFile(const QImage& picture, const std::string& fileName) {
    const std::string ext = lowerExtension(fileName);
    if (ext == ".bmp")
        return saveBitmap32AsBmp(picture, fileName);
    if (ext == ".jpg" || ext == ".jpeg")
        return saveBitmap32AsJpeg(picture, fileName, 98);
    if (ext == ".gif")
        return saveBitmap32AsGif(picture, fileName);
    if (ext == ".png")
        return saveBitmap32AsPng(picture, fileName);
    return false;
}

bool saveBitmap32AsBmp(const QImage& picture, const std::string& fileName) {
    return saveWithQt(picture, fileName, "bmp", -1);
}

bool saveBitmap32AsJpeg(const QImage& picture, const std::string& fileName, int quality) {
    // The clamp also turns negative values into 0, so a caller cannot reach Qt's default quality
    // through -1.
    return saveWithQt(picture, fileName, "jpeg", std::clamp(quality, 0, 100));
}

bool saveBitmap32AsPng(const QImage& picture, const std::string& fileName) {
    return saveWithQt(picture, fileName, "png", -1);
}

bool saveBitmap32AsGif(const QImage& picture, const std::string& fileName) {
    std::vector<uint8_t> bytes;
    // GIF takes its own route because Qt's GIF plugin only reads.
    if (!encodeGif(opaqueCopy(picture), bytes))
        return false;
    return writeFileAtomically(fileName, bytes).ok();
}

bool loadBitmapFile(const std::string& fileName, QImage& picture) {
    QImageReader reader(QString::fromStdString(fileName));
    // The file's content picks the decoder, so a PNG named .bmp still loads.
    reader.setDecideFormatFromContent(true);
    // Reads the dimensions from the header where the format allows it, which turns an oversized
    // picture away before its pixels are decoded. Formats that cannot report a size early are
    // caught by the same test after decoding.
    const QSize size = reader.size();
    if (size.isValid() && !bitmapSizeAllowed(size.width(), size.height()))
        return false;
    QImage image = reader.read();
    if (image.isNull() || !bitmapSizeAllowed(image.width(), image.height()))
        return false;
    // Reached only on success; after a failure the caller's picture is unchanged.
    picture = toBitmapFormat(image);
    return true;
}

} // namespace sc
