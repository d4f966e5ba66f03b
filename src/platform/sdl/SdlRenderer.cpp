/*
 * Draws a scene through an SDL renderer, into a window or an offscreen surface, and repaints only
 * what changed. Draw first records a fingerprint and pixel bounds for each item, compares them
 * with the last frame's records to get dirty rectangles, then redraws the items that meet those
 * rectangles under a clip. Unchanged pixels survive in a target texture or in the software
 * renderer's own output. Sprites, labels and scaled copies are cached in State; labels and copies
 * carry the number of the draw that last used them, which decides when they go. Recording and
 * drawing must agree on where an item lands.
 */
#include "platform/sdl/SdlRenderer.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <tuple>

#include "platform/Engine.hpp"
#include "platform/draw/DrawList.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/ParticleEffect.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/store/FileIo.hpp"

namespace lanefall::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDebianFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Text textures not drawn for this many frames are dropped (counters, fading labels).
constexpr std::uint64_t kTextLifetime = 120;

Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color sdlColor(Color c) {
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// Text sizes in steps of about 3 % above 32 pixels: a label scaling in during a tween renders
// at a few sizes, not at one per frame. The texture is stretched the rest of the way.
int sizeStep(int px) {
    if (px <= 32) return px;
    // The step is 1 below 64 pixels, 2 from 64, 4 from 128, and doubles with each doubling after
    // that. For 202 it is 4, and (202 + 2) / 4 * 4 gives 204; 201 gives 200.
    int step = 1;
    while ((px >> 5) >= step * 2) step *= 2;
    return (px + step / 2) / step * step;
}

// False where OpenGL can only run on the processor: a Linux machine with no graphics device
// node. Loading a software OpenGL only to find that out costs a good part of start-up.
bool mayHaveGraphicsHardware() {
#if defined(__linux__)
    // With the error code, a missing /dev/dri is an empty range instead of an exception.
    std::error_code ec;
    for (const fs::directory_entry& node : fs::directory_iterator("/dev/dri", ec))
        if (node.path().filename().string().starts_with("renderD")) return true;
    // NVIDIA's own driver is recognised by this node when no render node was found.
    return fs::exists("/dev/nvidia0", ec);
#else
    return true;
#endif
}

// Whether the OpenGL context current on the window runs on the processor: a software
// rasteriser's name, as Mesa and others report it.
bool rasterisesOnTheProcessor(SDL_Window* window) {
    // Relies on SDL_CreateRenderer having just left its OpenGL context current. Where the question
    // cannot be answered (no OpenGL window, no context, no name) the answer is false, and
    // ForWindow keeps the renderer it has.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0 ||
        SDL_GL_GetCurrentContext() == nullptr)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    // Looked up at run time, so the program itself need not link against OpenGL.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    constexpr unsigned int kRendererName = 0x1F01;  // GL_RENDERER
    const unsigned char* name = getString(kRendererName);
    if (name == nullptr) return false;
    std::string lower(reinterpret_cast<const char*>(name));
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view soft : {"llvmpipe", "softpipe", "software", "swrast", "swiftshader"})
        if (lower.find(soft) != std::string::npos) return true;
    return false;
}

}  // namespace

// An empty path means no font was found; the renderer still works then, and fontAt reports it when
// the first text is wanted.
fs::path DefaultFontPath() {
    std::error_code ec;
    if (fs::is_regular_file(kDebianFont, ec)) return kDebianFont;
    // Elsewhere, ask fontconfig where DejaVu Sans (or its closest match) lives.
    FILE* pipe = popen("fc-match --format=%{file} 'DejaVu Sans' 2>/dev/null", "r");
    if (pipe == nullptr) return {};
    std::array<char, 4096> buffer{};
    std::size_t n = std::fread(buffer.data(), 1, buffer.size() - 1, pipe);
    pclose(pipe);
    fs::path found(std::string(buffer.data(), n));
    // The format prints the bare file name with no newline, so the output is the path as it
    // stands. When fc-match is not installed the output is empty, and that ends as the empty path
    // too.
    return !found.empty() && fs::is_regular_file(found, ec) ? found : fs::path{};
}

// An empty result means the font can be used. SDL_ttf counts its starts, so this TTF_Init and
// TTF_Quit pair does not shut it down under a renderer that is using it.
std::string FontProblem(const fs::path& font) {
    std::error_code ec;
    if (!fs::is_regular_file(font, ec)) return "no such file";
    if (TTF_Init() != 0) return std::string("SDL_ttf does not start: ") + TTF_GetError();
    TTF_Font* f = TTF_OpenFont(font.c_str(), 16);
    // The message is copied into the string before SDL_ttf is closed again below.
    std::string problem = f == nullptr
                              ? std::string("not a font SDL_ttf can read: ") + TTF_GetError()
                              : std::string();
    if (f != nullptr) TTF_CloseFont(f);
    TTF_Quit();
    return problem;
}

// Everything the renderer owns on SDL's side, its caches, and the records that let one frame be
// compared with the next.
struct SdlRenderer::State {
    SDL_Surface* surface = nullptr;  // the image drawn into, offscreen only
    SDL_Renderer* renderer = nullptr;
    bool ttf = false;

    fs::path fontPath;
    TTF_Font* font = nullptr;
    // Set at the first failure to open the font, so it is logged once and not tried again for each
    // label.
    bool fontFailed = false;

    struct TextKey {
        std::string text;
        int px, wrap;
        TextAlignment align;
    };
    struct TextView {
        std::string_view text;
        int px, wrap;
        TextAlignment align;
    };
    // Compares owning keys with borrowed views, so a lookup in `texts` copies no string; only a
    // miss makes a TextKey. Both forms must list the same fields in the same order, or lookups
    // would miss entries that exist.
    struct TextLess {
        using is_transparent = void;
        static auto tied(const TextKey& k) {
            return std::tuple(k.px, k.wrap, k.align, std::string_view(k.text));
        }
        static auto tied(const TextView& k) { return std::tuple(k.px, k.wrap, k.align, k.text); }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return tied(a) < tied(b);
        }
    };
    struct TextEntry {
        SDL_Texture* texture;  // null: nothing to draw (blank or unrenderable text)
        int w, h;
        // The draw count when the entry was last looked up; forgetOldTexts goes by it.
        std::uint64_t used;
        SDL_Surface* pixels;  // kept for scaled copies, software renderer only
    };
    std::map<TextKey, TextEntry, TextLess> texts;
    struct Sprite {
        SDL_Texture* texture;  // null: missing, reported once
        SDL_Surface* pixels;   // kept for scaled copies, software renderer only
    };
    // Sprites stay until the State goes. Map nodes do not move, so references handed out by
    // sprite() stay good while others are added, and a texture's address can stand for its sprite
    // in record().
    std::map<std::string, Sprite, std::less<>> sprites;

    // The software renderer scales a texture on every copy, through temporary surfaces, and a
    // copy cut by a clip rectangle samples it a little differently from a whole one. There,
    // textures are scaled once to the pixel size they are drawn at and copied one to one.
    bool software = false;
    struct Scaled {
        SDL_Texture* texture;
        std::uint64_t used;
    };
    // Keyed by source surface and size in pixels. The surface comes first so that its copies lie
    // side by side, which forgetOldTexts needs to remove them together.
    std::map<std::tuple<const SDL_Surface*, int, int>, Scaled> scaled;

    // What each element drew last frame, to redraw only the parts of the frame that changed.
    struct Drawn {
        // Only compared as an address, never followed: the element may have been destroyed since
        // the frame that recorded it.
        const Component* element;
        DrawList::Kind kind;
        std::uint32_t order;
        SDL_Rect bounds;  // every pixel it may touch
        std::uint64_t look;
        bool matched;
    };
    // This frame's records and the last one's; Draw swaps them when it is done.
    std::vector<Drawn> drawn, before;
    std::vector<SDL_Rect> dirty;
    // Where frames are kept between draws when the output itself does not keep them (a
    // window's buffers are gone once presented); the software renderer's output keeps them.
    SDL_Texture* frame = nullptr;
    bool keepsFrames = false;
    int frameWidth = 0, frameHeight = 0;
    // Makes the next findDirty return the whole output. Set whenever the kept pixels cannot be
    // relied on, and cleared at the end of a completed Draw.
    bool redrawAll = true;
    bool alwaysWhole = false;
    int refreshRate = 0;  // of the display presents wait for; 0 when they do not wait
    const Scene* lastScene = nullptr;

    DrawList list;
    std::uint64_t draws = 0;
    std::uint64_t captureFrame = 0;
    fs::path capturePath;
    Capture capture = Capture::None;
    bool onlyCaptured = false;

    // Textures go before the renderer they belong to, the font before SDL_ttf stops, and the
    // offscreen surface last, after the renderer that draws into it. SDL_FreeSurface accepts null,
    // so the kept pixels need no check.
    ~State() {
        for (auto& [key, entry] : scaled) SDL_DestroyTexture(entry.texture);
        for (auto& [key, entry] : texts) {
            if (entry.texture != nullptr) SDL_DestroyTexture(entry.texture);
            SDL_FreeSurface(entry.pixels);
        }
        for (auto& [name, sprite] : sprites) {
            if (sprite.texture != nullptr) SDL_DestroyTexture(sprite.texture);
            SDL_FreeSurface(sprite.pixels);
        }
        if (frame != nullptr) SDL_DestroyTexture(frame);
        if (font != nullptr) TTF_CloseFont(font);
        if (ttf) TTF_Quit();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (surface != nullptr) SDL_FreeSurface(surface);
    }

    // The last step of both factories, once the renderer exists. A failing SDL_ttf does not stop
    // the renderer: it is noted here and reported by fontAt when text is first needed.
    void begin() {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        ttf = TTF_Init() == 0;
        SDL_RendererInfo info{};
        // "software" is the name SDL's own processor renderer reports. It switches on the scaled
        // copies and the reliance on the output keeping its pixels.
        software =
            SDL_GetRendererInfo(renderer, &info) == 0 && std::string_view(info.name) == "software";
        keepsFrames = software;
    }

    float textScale = 1;                          // the scene's, as the frame being drawn has it
    std::vector<SdlRenderer::TextBox> textBoxes;  // the frame's labels, as drawn

    TTF_Font* fontAt(int px, Log& log);
    const Sprite& sprite(std::string_view name, Engine& engine);
    const TextEntry& text(const TextView& view, Log& log);
    // The text entry of a label as the layout box draws it, and its size and place in pixels.
    struct Label {
        const TextEntry* entry;
        SDL_FRect rect;
    };
    std::optional<Label> label(const DrawList::Item& item, const Letterbox& box, Log& log);
    SDL_Texture* scaledCopy(SDL_Surface* pixels, int w, int h, bool smooth);
    static SDL_Rect wholePixels(const SDL_FRect& r);
    void keepScaled(const SDL_Surface* pixels, const SDL_FRect& r);
    void copy(SDL_Texture* texture, SDL_Surface* pixels, const SDL_FRect& r, bool smooth);

    void fill(const DrawList::Item& item, const Letterbox& box, const Sprite* sprite, Color c);
    void drawImage(const DrawList::Item& item, const Letterbox& box, Engine& engine);
    void drawSlider(const DrawList::Item& item, const Letterbox& box);
    void drawText(const DrawList::Item& item, const Letterbox& box, Log& log);
    void drawParticles(const DrawList::Item& item, const Letterbox& box);
    void draw(const DrawList::Item& item, const Letterbox& box, Engine& engine);

    Drawn record(const DrawList::Item& item, std::uint32_t order, const Letterbox& box,
                 Engine& engine);
    void findDirty(const SDL_Rect& output);
    bool prepareFrame(int w, int h);
    void forgetOldScaled();
    void forgetOldTexts();
    void writeCapture(Log& log);
};

// Opens the font on first use and returns null for good once that has failed. The checks run from
// the earliest cause to the latest, so the log names the first thing that went wrong.
TTF_Font* SdlRenderer::State::fontAt(int px, Log& log) {
    if (fontFailed) return nullptr;
    if (font == nullptr) {
        std::string problem;
        if (!ttf)
            problem = std::string("SDL_ttf does not start: ") + TTF_GetError();
        else if (fontPath.empty())
            problem = "no font found (install fonts-dejavu-core or pass --font PATH)";
        else if ((font = TTF_OpenFont(fontPath.c_str(), px)) == nullptr)
            problem = "cannot open the font " + fontPath.string() + ": " + TTF_GetError();
        if (font == nullptr) {
            fontFailed = true;
            log.Error("No text is drawn: " + problem);
            return nullptr;
        }
    }
    // One font object serves all sizes, so the size is set on each call and holds only until the
    // next one; callers render before asking again.
    TTF_SetFontSize(font, px);
    return font;
}

// Loads on first use. A failed load is cached as well, with a null texture: that is why the error
// appears once, and fill then paints a plain rectangle in the image's colour.
const SdlRenderer::State::Sprite& SdlRenderer::State::sprite(std::string_view name,
                                                             Engine& engine) {
    if (auto it = sprites.find(name); it != sprites.end()) return it->second;
    fs::path path = engine.assets().PathOf(std::string("sprites/") + std::string(name), ".png");
    Sprite made{nullptr, nullptr};
    int w = 0, h = 0, n = 0;
    std::string problem;
    if (stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4)) {
        // The surface borrows stb_image's memory, so the texture and the converted copy must both
        // be made before that memory is freed below.
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(data, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
        if (s != nullptr) made.texture = SDL_CreateTextureFromSurface(renderer, s);
        if (made.texture == nullptr) problem = SDL_GetError();
        if (made.texture != nullptr && software)
            made.pixels = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        stbi_image_free(data);
    } else {
        problem = stbi_failure_reason();
    }
    if (made.texture != nullptr) {
        SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
        // Sprites are drawn at many sizes; nearest sampling would break their smooth edges.
        SDL_SetTextureScaleMode(made.texture, SDL_ScaleModeLinear);
    } else {
        engine.log().Error("Cannot load the sprite '" + std::string(name) + "' (" + path.string() +
                           "): " + problem + "; drawing its colour instead");
    }
    return sprites.emplace(std::string(name), made).first->second;
}

// Renders on a miss and stamps the entry on a hit. Text is drawn in white and tinted at draw time,
// so labels that differ only in colour share an entry. Failures are stored too, which keeps a bad
// text from being rendered and logged again on each frame while it is in use.
const SdlRenderer::State::TextEntry& SdlRenderer::State::text(const TextView& view, Log& log) {
    if (auto it = texts.find(view); it != texts.end()) {
        it->second.used = draws;
        return it->second;
    }
    TextEntry entry{nullptr, 0, 0, draws, nullptr};
    if (TTF_Font* f = fontAt(view.px, log)) {
        TTF_SetFontWrappedAlign(f, view.align == TextAlignment::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                   : view.align == TextAlignment::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                        : TTF_WRAPPED_ALIGN_CENTER);
        // SDL_ttf needs a terminated string, which a string_view does not promise.
        std::string copy(view.text);
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(
            f, copy.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(view.wrap));
        if (s != nullptr) {
            // The texture holds its own pixels, so the surface can be freed. On the software
            // renderer a second copy is kept in ARGB8888, the format scaledCopy stretches into,
            // because SDL's soft stretch needs source and target alike.
            entry.texture = SDL_CreateTextureFromSurface(renderer, s);
            entry.w = s->w;
            entry.h = s->h;
            if (entry.texture != nullptr && software)
                entry.pixels = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(s);
        }
        if (entry.texture != nullptr)
            SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        else
            log.Error("Cannot draw the text '" + copy + "': " + SDL_GetError());
    }
    auto placed =
        texts.emplace(TextKey{std::string(view.text), view.px, view.wrap, view.align}, entry);
    return placed.first->second;
}

// The pixels the software renderer covers for a rectangle (it cuts the fractions off).
SDL_Rect SdlRenderer::State::wholePixels(const SDL_FRect& r) {
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
            static_cast<int>(r.h)};
}

// A scaled copy still on screen stays, though nothing draws over it.
void SdlRenderer::State::keepScaled(const SDL_Surface* pixels, const SDL_FRect& r) {
    // Called while recording. An unchanged element outside the dirty parts never reaches
    // scaledCopy this frame, and without this stamp forgetOldScaled would throw its copy away.
    // Nothing is created here; a copy not found is made when it is drawn.
    if (pixels == nullptr) return;
    SDL_Rect whole = wholePixels(r);
    if (auto it = scaled.find({pixels, whole.w, whole.h}); it != scaled.end())
        it->second.used = draws;
}

// Finds or makes the copy of a surface at one pixel size. Null means it could not be made, and
// copy() then falls back to letting SDL scale the original. `smooth` is not part of the key:
// sprites ask for true and labels for false, so one surface does not come with both.
SDL_Texture* SdlRenderer::State::scaledCopy(SDL_Surface* pixels, int w, int h, bool smooth) {
    auto key = std::tuple<const SDL_Surface*, int, int>(pixels, w, h);
    if (auto it = scaled.find(key); it != scaled.end()) {
        it->second.used = draws;
        return it->second.texture;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s == nullptr) return nullptr;
    int stretched = smooth ? SDL_SoftStretchLinear(pixels, nullptr, s, nullptr)
                           : SDL_SoftStretch(pixels, nullptr, s, nullptr);
    // The texture is made only if the stretch succeeded, and after that the surface has served its
    // purpose either way.
    SDL_Texture* texture = stretched == 0 ? SDL_CreateTextureFromSurface(renderer, s) : nullptr;
    SDL_FreeSurface(s);
    if (texture == nullptr) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    scaled.emplace(key, Scaled{texture, draws});
    return texture;
}

// A texture over a rectangle, already tinted. On the software renderer, as a copy scaled once
// to the whole pixels the renderer would cover.
void SdlRenderer::State::copy(SDL_Texture* texture, SDL_Surface* pixels, const SDL_FRect& r,
                              bool smooth) {
    // Kept pixels exist only on the software renderer, so this is its path.
    if (pixels != nullptr) {
        SDL_Rect whole = wholePixels(r);
        // Under one whole pixel in either direction, nothing is drawn: a width of 0.8 is cut to 0.
        if (whole.w <= 0 || whole.h <= 0) return;
        if (whole.w != pixels->w || whole.h != pixels->h) {
            if (SDL_Texture* fitted = scaledCopy(pixels, whole.w, whole.h, smooth)) {
                // The caller tinted the original texture. The tint is carried over on each draw,
                // because elements with other colours may share this copy.
                Uint8 r8 = 255, g8 = 255, b8 = 255, a8 = 255;
                SDL_GetTextureColorMod(texture, &r8, &g8, &b8);
                SDL_GetTextureAlphaMod(texture, &a8);
                SDL_SetTextureColorMod(fitted, r8, g8, b8);
                SDL_SetTextureAlphaMod(fitted, a8);
                texture = fitted;
            }
        }
        SDL_RenderCopy(renderer, texture, nullptr, &whole);
        return;
    }
    SDL_RenderCopyF(renderer, texture, nullptr, &r);
}

// The item's rectangle, turned by its rotation, in a colour or a tinted texture.
void SdlRenderer::State::fill(const DrawList::Item& item, const Letterbox& box, const Sprite* image,
                              Color c) {
    // The test is on the rounded alpha, so an alpha of 0.001 already counts as invisible and costs
    // no drawing.
    SDL_Color tint = sdlColor(c);
    if (tint.a == 0) return;
    float w = item.size.x * box.scale, h = item.size.y * box.scale;
    if (w <= 0 || h <= 0) return;
    SDL_Texture* texture = image != nullptr ? image->texture : nullptr;
    Vector2 centre = box.ToPixels(item.centre);
    // Within a hundredth of a degree of a full turn the item counts as upright and takes the
    // cheaper path. around() and drawText use the same limit; they should change together, so that
    // recorded bounds match what is drawn.
    if (std::abs(std::fmod(item.rotation, 360.0f)) < 0.01f) {
        SDL_FRect r{centre.x - w / 2, centre.y - h / 2, w, h};
        if (texture != nullptr) {
            SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
            SDL_SetTextureAlphaMod(texture, tint.a);
            copy(texture, image->pixels, r, true);
        } else {
            // An opaque colour covers what is below: no blending to pay for.
            SDL_SetRenderDrawBlendMode(renderer,
                                       tint.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer, tint.r, tint.g, tint.b, tint.a);
            SDL_RenderFillRectF(renderer, &r);
            // Blending goes back on because later fills, such as those of drawParticles, set a
            // colour but no blend mode.
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        }
        return;
    }
    // Counter-clockwise in the layout (y up) is counter-clockwise on screen too; only the
    // pixel rows run the other way.
    float a = item.rotation * std::numbers::pi_v<float> / 180.0f;
    // Each corner is turned about the centre in layout units before it becomes pixels. At 90
    // degrees the top right corner of a 2 by 2 item, (1, 1), moves to (-1, 1), the top left.
    float cs = std::cos(a), sn = std::sin(a);
    constexpr std::array<std::array<float, 2>, 4> corners{
        {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}}};
    std::array<SDL_Vertex, 4> v{};
    // The corners run from top left clockwise. Texture rows count downwards while the layout's y
    // goes up, so the v coordinate is flipped: the corner (-0.5, 0.5) gets texture coordinate (0,
    // 0).
    for (std::size_t i = 0; i < 4; ++i) {
        float x = corners[i][0] * item.size.x, y = corners[i][1] * item.size.y;
        Vector2 p =
            box.ToPixels({item.centre.x + x * cs - y * sn, item.centre.y + x * sn + y * cs});
        v[i].position = {p.x, p.y};
        v[i].color = tint;
        v[i].tex_coord = {corners[i][0] + 0.5f, 0.5f - corners[i][1]};
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2. With a null texture SDL paints
    // them in the vertex colour.
    constexpr std::array<int, 6> indices{0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer, texture, v.data(), 4, indices.data(), 6);
}

void SdlRenderer::State::drawImage(const DrawList::Item& item, const Letterbox& box,
                                   Engine& engine) {
    const Image& image = item.image();
    const Sprite* s = image.sprite.empty() ? nullptr : &sprite(image.sprite, engine);
    fill(item, box, s, image.color);
}

// A dark track over the full rectangle, then a light bar for the filled part. An empty or reversed
// range counts as unfilled, which also avoids dividing by zero.
void SdlRenderer::State::drawSlider(const DrawList::Item& item, const Letterbox& box) {
    const Slider& slider = item.slider();
    float span = slider.maxValue() - slider.minValue();
    float part = span > 0 ? (slider.value() - slider.minValue()) / span : 0.0f;
    fill(item, box, nullptr, {0, 0, 0, 0.35f});
    if (part <= 0) return;
    DrawList::Item bar = item;
    bar.size.x = item.size.x * part;
    // Moves the centre so that the bar keeps the track's left edge. For a track 200 wide at 0 and
    // a quarter filled, the bar is 50 wide and centred at -75, so it starts at -100 like the
    // track.
    bar.centre.x = item.centre.x - (item.size.x - bar.size.x) / 2;
    bar.rotation = 0;
    fill(bar, box, nullptr, {1, 1, 1, 0.9f});
}

// Chooses the rendered text for a label and its rectangle in pixels. record() takes the bounds
// from here and drawText the placement, so the two cannot drift apart; the second call finds its
// texts in the cache. There is no label when the text is empty, invisible, smaller than a pixel or
// could not be rendered.
std::optional<SdlRenderer::State::Label> SdlRenderer::State::label(const DrawList::Item& item,
                                                                   const Letterbox& box, Log& log) {
    const Text& label = item.text();
    if (label.text.empty() || sdlColor(label.color).a == 0) return std::nullopt;
    const float authored = label.fontSize * std::abs(item.scale.y) * box.scale;
    // Finds the entry for an exact size and the stretch that takes its texture there. At 100.6
    // pixels the wanted size is 101, rendered at 102 with a stretch of about 0.986. Rendering is
    // capped near 2000 pixels, and the stretch makes up the rest.
    auto layout = [&](float exact, float& stretch) -> const TextEntry* {
        int wanted = static_cast<int>(std::lround(std::min(exact, 2000.0f)));
        if (wanted < 1) return nullptr;
        int px = sizeStep(wanted);
        stretch = exact / static_cast<float>(px);
        // The wrap width is in the texture's own pixels, before stretching: a box 300 pixels wide
        // with a stretch of 1.5 wraps at 200. SDL_ttf takes 0 as breaking only at newlines.
        int wrap = static_cast<int>(std::lround(item.size.x * box.scale / stretch));
        const TextEntry& e = text({label.text, px, std::max(wrap, 0), label.alignment}, log);
        return e.texture != nullptr ? &e : nullptr;
    };
    float exact = authored, stretch = 1;
    const TextEntry* found = layout(exact, stretch);
    // A larger text size grows the label as far as its box holds it, never below its own size.
    if (textScale > 1 && found != nullptr) {
        // One pixel of slack, so a label that just fits is not refused over rounding.
        const float roomW = item.size.x * box.scale + 1, roomH = item.size.y * box.scale + 1;
        // Tries the full enlargement first and shrinks by 6 % until the label fits: 40 pixels at a
        // text scale of 1.5 tries 60, 56.4, 53 and so on. It stops at 2 % above the authored size,
        // where `found` still holds the unscaled label. That pointer stays good although each try
        // may add an entry, since map nodes do not move.
        for (float grown = authored * textScale; grown > authored * 1.02f; grown *= 0.94f) {
            float s = 1;
            const TextEntry* e = layout(grown, s);
            if (e != nullptr && static_cast<float>(e->w) * s <= roomW &&
                static_cast<float>(e->h) * s <= roomH) {
                found = e;
                exact = grown;
                stretch = s;
                break;
            }
        }
    }
    if (found == nullptr) return std::nullopt;
    const TextEntry& entry = *found;

    float w = static_cast<float>(entry.w) * stretch, h = static_cast<float>(entry.h) * stretch;
    Vector2 centre = box.ToPixels(item.centre);
    // The text starts at the box's left edge, ends at its right edge or sits in the middle, by
    // alignment; vertically it is centred on the box, whatever its height.
    float half = item.size.x * box.scale / 2;
    float x = label.alignment == TextAlignment::Left    ? centre.x - half
              : label.alignment == TextAlignment::Right ? centre.x + half - w
                                                        : centre.x - w / 2;
    return Label{&entry, SDL_FRect{x, centre.y - h / 2, w, h}};
}

void SdlRenderer::State::drawText(const DrawList::Item& item, const Letterbox& box, Log& log) {
    std::optional<Label> placed = label(item, box, log);
    if (!placed) return;
    textBoxes.push_back(
        {&item.text(), placed->rect.x, placed->rect.y, placed->rect.w, placed->rect.h});
    SDL_Color tint = sdlColor(item.text().color);
    SDL_Texture* texture = placed->entry->texture;
    const SDL_FRect& r = placed->rect;
    // Set on each draw because labels with the same text and size share this texture whatever
    // their colours.
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    if (std::abs(std::fmod(item.rotation, 360.0f)) < 0.01f) {
        copy(texture, placed->entry->pixels, r, false);
    } else {
        Vector2 centre = box.ToPixels(item.centre);
        // The pivot is the centre of the item's box measured from the text's own corner, so a
        // left-aligned label turns with its box and not about its own middle. SDL turns clockwise,
        // hence the minus sign.
        SDL_FPoint pivot{centre.x - r.x, centre.y - r.y};
        SDL_RenderCopyExF(renderer, texture, nullptr, &r, -item.rotation, &pivot, SDL_FLIP_NONE);
    }
}

// Squares around the item's centre. The offset follows the scale on both axes, the side only the
// horizontal one. record() repeats this geometry for its bounds, so a change here has to be made
// there too.
void SdlRenderer::State::drawParticles(const DrawList::Item& item, const Letterbox& box) {
    const ParticleEffect& effect = item.particles();
    for (std::int32_t i = 0; i < effect.count; ++i) {
        ParticleEffect::Particle p = effect.GetParticle(i);
        SDL_Color c = sdlColor(p.color);
        if (c.a == 0) continue;
        Vector2 at = box.ToPixels(
            {item.centre.x + p.offset.x * item.scale.x, item.centre.y + p.offset.y * item.scale.y});
        float side = p.size * std::abs(item.scale.x) * box.scale;
        SDL_FRect r{at.x - side / 2, at.y - side / 2, side, side};
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer, &r);
    }
}

void SdlRenderer::State::draw(const DrawList::Item& item, const Letterbox& box, Engine& engine) {
    switch (item.kind) {
        case DrawList::Kind::Image:
            drawImage(item, box, engine);
            break;
        case DrawList::Kind::Slider:
            drawSlider(item, box);
            break;
        case DrawList::Kind::Text:
            drawText(item, box, engine.log());
            break;
        case DrawList::Kind::Particles:
            drawParticles(item, box);
            break;
    }
}

namespace {

bool isBackdrop(const DrawList::Item& item) {
    return item.kind == DrawList::Kind::Image && item.image().backdrop;
}

// An item as drawn: a backdrop stretched over the whole surface (the layout is centred on it).
DrawList::Item shownAs(const DrawList::Item& item, const Letterbox& box, int w, int h) {
    // The size is divided by the scale because fill multiplies by it: at scale 2 a surface 1000
    // pixels wide gives 501 layout units, drawn as 1002 pixels. The two extra pixels cover
    // rounding at the edges. Draw passes items through here for both recording and drawing.
    if (!isBackdrop(item)) return item;
    DrawList::Item whole = item;
    whole.centre = {0, 0};
    whole.size = {static_cast<float>(w + 2) / box.scale, static_cast<float>(h + 2) / box.scale};
    whole.rotation = 0;
    return whole;
}

// One step of the fingerprint in Drawn::look. Each value is folded into the running hash, so the
// order counts and exchanging x and y gives another result. It only has to tell one frame from the
// next within a run and is not stored anywhere.
std::uint64_t mixed(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdULL;
}
// Uses the exact bits, so the smallest change of a float counts as a change.
std::uint64_t mixed(std::uint64_t h, float v) {
    return mixed(h, static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
}
std::uint64_t mixed(std::uint64_t h, Color c) {
    return mixed(mixed(mixed(mixed(h, c.r), c.g), c.b), c.a);
}

// The pixel rectangle holding a rectangle turned about a pivot, with a pixel of margin for
// rounding and filtering.
SDL_Rect around(const SDL_FRect& r, float degrees, Vector2 pivot) {
    float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    // The turned rectangle's extent is the least and greatest of its four turned corners. The
    // signs suit pixel rows that grow downwards: at 90 degrees a point to the right of the pivot
    // goes above it, as in fill.
    if (std::abs(std::fmod(degrees, 360.0f)) >= 0.01f) {
        float a = degrees * std::numbers::pi_v<float> / 180.0f;
        float cs = std::cos(a), sn = std::sin(a);
        float lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
        for (float cx : {r.x, r.x + r.w})
            for (float cy : {r.y, r.y + r.h}) {
                float dx = cx - pivot.x, dy = cy - pivot.y;
                float px = pivot.x + dx * cs + dy * sn, py = pivot.y - dx * sn + dy * cs;
                lx = std::min(lx, px), hx = std::max(hx, px);
                ly = std::min(ly, py), hy = std::max(hy, py);
            }
        x0 = lx, y0 = ly, x1 = hx, y1 = hy;
    }
    // Far outside any output; keeps the integer maths sane for wild positions.
    static constexpr float kFar = 1e6f;
    // Rounds outwards and adds two pixels: an edge pair of 10.4 and 20.2 becomes 8 and 23, a width
    // of 15. Bounds that are too large only cost time, while bounds that are too small would leave
    // stale pixels.
    auto low = [](float v) { return static_cast<int>(std::floor(std::clamp(v, -kFar, kFar))) - 2; };
    auto high = [](float v) { return static_cast<int>(std::ceil(std::clamp(v, -kFar, kFar))) + 2; };
    // Written as a negation so that NaN also gives the empty rectangle, as a negative size does.
    if (!(x1 >= x0) || !(y1 >= y0)) return {0, 0, 0, 0};
    return {low(x0), low(y0), high(x1) - low(x0), high(y1) - low(y0)};
}

SDL_Rect joined(const SDL_Rect& a, const SDL_Rect& b) {
    // An empty rectangle adds nothing, so a union can be built up from {0, 0, 0, 0} without
    // dragging in the origin.
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

long area(const SDL_Rect& r) {
    return static_cast<long>(r.w) * static_cast<long>(r.h);
}

}  // namespace

// Fingerprints an item and works out which pixels it may touch. Whatever a component's look
// depends on must be mixed in here, or a change to it will not be redrawn. The text scale and the
// output size are left out because a change of either forces a full redraw.
SdlRenderer::State::Drawn SdlRenderer::State::record(const DrawList::Item& item,
                                                     std::uint32_t order, const Letterbox& box,
                                                     Engine& engine) {
    std::uint64_t look = mixed(
        mixed(
            mixed(mixed(mixed(static_cast<std::uint64_t>(item.kind), item.centre.x), item.centre.y),
                  item.size.x),
            item.size.y),
        item.rotation);
    Vector2 centre = box.ToPixels(item.centre);
    float w = item.size.x * box.scale, h = item.size.y * box.scale;
    SDL_Rect bounds = around({centre.x - w / 2, centre.y - h / 2, w, h}, item.rotation, centre);
    switch (item.kind) {
        case DrawList::Kind::Image: {
            const Image& image = item.image();
            look = mixed(look, image.color);
            // Loads the sprite if needed, ahead of any drawing. The texture's address goes into
            // the fingerprint in place of the name.
            const Sprite* shown = image.sprite.empty() ? nullptr : &sprite(image.sprite, engine);
            look = mixed(look, reinterpret_cast<std::uintptr_t>(shown ? shown->texture : nullptr));
            if (shown != nullptr)
                keepScaled(shown->pixels, {centre.x - w / 2, centre.y - h / 2, w, h});
            break;
        }
        case DrawList::Kind::Slider: {
            const Slider& slider = item.slider();
            look = mixed(mixed(mixed(look, slider.minValue()), slider.maxValue()), slider.value());
            break;
        }
        case DrawList::Kind::Text: {
            const Text& t = item.text();
            // The vertical scale is included because label() derives the font size from it, and
            // item.size need not show the change.
            look = mixed(mixed(mixed(mixed(mixed(look, t.color), t.fontSize), item.scale.y),
                               static_cast<std::uint64_t>(t.alignment)),
                         std::hash<std::string_view>{}(t.text));
            std::optional<Label> placed = label(item, box, engine.log());
            // Text can be larger or smaller than its box, so the bounds come from the placed
            // label. With nothing to draw they are empty and cause no repainting.
            bounds = placed ? around(placed->rect, item.rotation, centre) : SDL_Rect{0, 0, 0, 0};
            if (placed) keepScaled(placed->entry->pixels, placed->rect);
            break;
        }
        case DrawList::Kind::Particles: {
            // A burst changes every frame it plays.
            look = mixed(look, draws);
            const ParticleEffect& effect = item.particles();
            // Starts empty and grows by each particle, so an effect with no particles has no
            // bounds.
            bounds = {0, 0, 0, 0};
            for (std::int32_t i = 0; i < effect.count; ++i) {
                ParticleEffect::Particle p = effect.GetParticle(i);
                Vector2 at = box.ToPixels({item.centre.x + p.offset.x * item.scale.x,
                                           item.centre.y + p.offset.y * item.scale.y});
                float side = p.size * std::abs(item.scale.x) * box.scale;
                bounds =
                    joined(bounds, around({at.x - side / 2, at.y - side / 2, side, side}, 0, at));
            }
            break;
        }
    }
    return {item.element, item.kind, order, bounds, look, false};
}

// The parts of the frame whose pixels may differ from the last one: where an element
// appeared, went, changed or moved, or now lies above another it was below. The rest keeps
// last frame's pixels, which are what this frame would draw there.
void SdlRenderer::State::findDirty(const SDL_Rect& output) {
    // Matches this frame's records with the last frame's by element and kind. Only the areas are
    // collected here; Draw repaints them.
    dirty.clear();
    if (redrawAll || alwaysWhole) {
        dirty.push_back(output);
        return;
    }
    auto key = [](const Drawn& d) { return std::pair(d.element, d.kind); };
    // Sorted by identity for the binary search below. The old drawing position is kept in `order`,
    // and the list is not needed in its old sequence afterwards.
    std::sort(before.begin(), before.end(),
              [&](const Drawn& a, const Drawn& b) { return key(a) < key(b); });
    std::int64_t highest = -1;
    for (const Drawn& now : drawn) {
        auto it = std::lower_bound(before.begin(), before.end(), key(now),
                                   [&](const Drawn& d, const auto& k) { return key(d) < k; });
        // Not drawn last time, so there is no old place to clean up.
        if (it == before.end() || key(*it) != key(now)) {
            dirty.push_back(now.bounds);
            continue;
        }
        if (it->look != now.look || !SDL_RectEquals(&it->bounds, &now.bounds)) {
            // The old place has to show what was behind the element, and the new place has to show
            // the element.
            dirty.push_back(it->bounds);
            dirty.push_back(now.bounds);
        } else if (it->order < highest) {
            dirty.push_back(now.bounds);
        }
        // The highest old position among the matched elements so far. If A, B were drawn last time
        // and now B, A, then B sets this to 1, and A with its old 0 is found to have moved above
        // B, so A's area is repainted.
        highest = std::max<std::int64_t>(highest, it->order);
        it->matched = true;
    }
    // Elements that vanished leave an area where the things behind must reappear.
    for (const Drawn& gone : before)
        if (!gone.matched) dirty.push_back(gone.bounds);

    // Fewer, larger parts: each is one pass over the draw list.
    for (SDL_Rect& r : dirty)
        if (!SDL_IntersectRect(&r, &output, &r)) r = {0, 0, 0, 0};
    // Parts that lie wholly outside the output became empty just above and are dropped here.
    std::erase_if(dirty, [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; });
    // Runs until a pass merges nothing, since a grown rectangle may now meet one it was already
    // compared with.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < dirty.size(); ++i)
            for (std::size_t j = i + 1; j < dirty.size(); ++j) {
                SDL_Rect u = joined(dirty[i], dirty[j]);
                // Merging may waste up to 4096 pixels. Two 100 by 100 squares 20 apart join, as
                // 220 * 100 = 22000 is within 24096; 60 apart they make 26000 and stay separate.
                // Overlapping parts join in any case, so those left at the end do not overlap.
                if (area(u) <= area(dirty[i]) + area(dirty[j]) + 4096 ||
                    SDL_HasIntersection(&dirty[i], &dirty[j])) {
                    dirty[i] = u;
                    dirty[j] = dirty.back();
                    dirty.pop_back();
                    merged = true;
                    // The last rectangle now sits in slot j, so that slot is looked at again.
                    --j;
                }
            }
    }
    long total = 0;
    for (const SDL_Rect& r : dirty) total += area(r);
    // With many parts, or more than half the output to repaint, one whole pass costs less than
    // several partial ones.
    if (dirty.size() > 48 || total * 2 > area(output)) dirty.assign(1, output);
}

// Points drawing at the frame kept between draws; false when none can be kept, and every
// frame is drawn whole into the output.
bool SdlRenderer::State::prepareFrame(int w, int h) {
    // After a resize the old pixels do not fit, so the frame is dropped and everything is drawn
    // anew.
    if (frameWidth != w || frameHeight != h) {
        if (frame != nullptr) SDL_DestroyTexture(frame);
        frame = nullptr;
        frameWidth = w;
        frameHeight = h;
        redrawAll = true;
    }
    // The software renderer draws straight into its output, which holds last frame's pixels.
    if (keepsFrames) return true;
    if (frame == nullptr) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) != 0 ||
            (info.flags & SDL_RENDERER_TARGETTEXTURE) == 0)
            return false;
        frame =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (frame == nullptr) return false;
        // The frame replaces the output when it is copied there; its alpha must not blend it with
        // what the window held.
        SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
        // A new texture's contents are undefined, so no part of it may be taken as already drawn.
        redrawAll = true;
    }
    // From here on drawing goes into the frame. Draw has to point the renderer back at the output
    // before copying the frame there.
    return SDL_SetRenderTarget(renderer, frame) == 0;
}

// Whatever is on screen marks its copy each frame; a size left behind (a tween goes through a
// new one every frame) is not drawn again, and its pixels would pile up.
void SdlRenderer::State::forgetOldScaled() {
    // Must run after the frame is recorded and drawn, when the copies still in use carry the
    // current draw number.
    for (auto it = scaled.begin(); it != scaled.end();) {
        if (it->second.used < draws) {
            SDL_DestroyTexture(it->second.texture);
            it = scaled.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlRenderer::State::forgetOldTexts() {
    for (auto it = texts.begin(); it != texts.end();) {
        // An entry last used at draw 100 is due from draw 221. Draw calls this on every 30th draw,
        // so it goes at 240. A label on screen is looked up while recording, even if it is not
        // repainted, and so stays.
        if (it->second.used + kTextLifetime < draws) {
            if (SDL_Surface* pixels = it->second.pixels) {
                // Its scaled copies go with it: another surface may come to have its address.
                auto from = scaled.lower_bound({pixels, 0, 0});
                // Keys sort by surface first and sizes are above zero, so this surface's copies
                // form one run that begins at `from`.
                auto to = from;
                while (to != scaled.end() && std::get<0>(to->first) == pixels) {
                    SDL_DestroyTexture(to->second.texture);
                    ++to;
                }
                scaled.erase(from, to);
                SDL_FreeSurface(pixels);
            }
            if (it->second.texture != nullptr) SDL_DestroyTexture(it->second.texture);
            it = texts.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs through the steps in one chain: read back, check the folder, encode, write. The first to
// fail sets `problem` and skips the rest. Draw calls it before presenting, because a window's
// buffer may not be readable afterwards.
void SdlRenderer::State::writeCapture(Log& log) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    // Three bytes a pixel with no padding between rows, hence the pitch of w * 3 below.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    std::string problem;
    std::error_code ec;
    fs::path folder = capturePath.parent_path();
    std::string png;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) != 0)
        problem = std::string("cannot read the frame back: ") + SDL_GetError();
    else if (!folder.empty() && !fs::is_directory(folder, ec))
        problem = "the folder " + folder.string() + " does not exist";
    else if (stbi_write_png_to_func(
                 [](void* to, void* data, int size) {
                     static_cast<std::string*>(to)->append(static_cast<const char*>(data),
                                                           static_cast<std::size_t>(size));
                 },
                 &png, w, h, 3, rgb.data(), w * 3) == 0)
        problem = "cannot encode the frame as PNG";
    // Written beside and renamed, so a failed write leaves an older picture whole.
    else
        problem = ReplaceFileWith(capturePath, png);
    if (problem.empty()) {
        capture = Capture::Written;
        log.Info("Screenshot of frame " + std::to_string(captureFrame) + " written to " +
                 capturePath.string());
    } else {
        capture = Capture::Failed;
        log.Error("No screenshot: " + problem);
    }
}

SdlRenderer::SdlRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
SdlRenderer::~SdlRenderer() = default;

std::unique_ptr<SdlRenderer> SdlRenderer::Offscreen(int width, int height, fs::path font,
                                                    std::string& why) {
    auto state = std::make_unique<State>();
    state->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    // If the surface could not be made the renderer stays null, so the one check below covers both
    // failures. The State owns the surface and frees it after the renderer.
    if (state->surface != nullptr) state->renderer = SDL_CreateSoftwareRenderer(state->surface);
    if (state->renderer == nullptr) {
        why = std::string("no offscreen renderer: ") + SDL_GetError();
        return nullptr;
    }
    state->fontPath = std::move(font);
    state->begin();
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(state)));
}

// Tries an accelerated renderer first and settles for SDL's software one when that was asked for,
// when there seems to be no graphics device, when creation fails, or when the OpenGL found turns
// out to run on the processor.
std::unique_ptr<SdlRenderer> SdlRenderer::ForWindow(SDL_Window* window, bool software,
                                                    fs::path font, std::string& why) {
    auto state = std::make_unique<State>();
    // Presents wait for the display's refresh where the driver can: no torn frames, and no
    // frames drawn that the display never shows.
    if (!software && mayHaveGraphicsHardware())
        state->renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // OpenGL drawn by the processor (Mesa's llvmpipe) pays for every pixel of every frame;
    // SDL's own renderer redraws only what changed, into a window buffer that keeps the rest.
    if (state->renderer != nullptr && rasterisesOnTheProcessor(window)) {
        SDL_DestroyRenderer(state->renderer);
        state->renderer = nullptr;
    }
    if (state->renderer == nullptr) {
        // The window's pixels go straight to the display, not through an OpenGL texture
        // (SDL's default), so nothing of a frame is drawn twice.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        state->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (state->renderer == nullptr) {
        why = std::string("no renderer for the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    SDL_DisplayMode mode{};
    // The rate stays 0 unless the renderer really waits for the refresh, whatever was asked for.
    // If the window's display is not known, the first one is used. SdlBackend hands the number to
    // the clock.
    if (SDL_GetRendererInfo(state->renderer, &info) == 0 &&
        (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
        SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window), 0), &mode) == 0)
        state->refreshRate = mode.refresh_rate;
    state->fontPath = std::move(font);
    state->begin();
    // A black first frame; the window's pixel buffer is made now, with the window.
    SDL_SetRenderDrawColor(state->renderer, 0, 0, 0, 255);
    SDL_RenderClear(state->renderer);
    SDL_RenderPresent(state->renderer);
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(state)));
}

// The number is compared with the engine's frame count in Draw. The state stays Pending until that
// frame is drawn, and a second call replaces a request still waiting.
void SdlRenderer::CaptureFrame(std::uint64_t frame, fs::path path) {
    state_->captureFrame = frame;
    state_->capturePath = std::move(path);
    state_->capture = Capture::Pending;
}

SdlRenderer::Capture SdlRenderer::CaptureState() const {
    return state_->capture;
}
// Other frames then return from Draw at once: nothing is painted or presented for them, and the
// draw count by which caches age does not move.
void SdlRenderer::DrawOnlyCapturedFrame(bool only) {
    state_->onlyCaptured = only;
}
int SdlRenderer::PresentsWaitForRefresh() const {
    return state_->refreshRate;
}
const std::vector<SdlRenderer::TextBox>& SdlRenderer::TextBoxes() const {
    return state_->textBoxes;
}

void SdlRenderer::DrawEveryFrameWhole(bool whole) {
    state_->alwaysWhole = whole;
}

// The same fit as in Draw, from the output size at this moment, so callers can turn output pixels
// into layout positions that match the picture.
Letterbox SdlRenderer::Layout() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(state_->renderer, &w, &h);
    return Letterbox::Fit(w, h);
}

void SdlRenderer::Draw(const Scene& scene) {
    State& s = *state_;
    Engine& engine = scene.engine();
    bool capturing = s.capture == Capture::Pending && engine.FrameCount() == s.captureFrame;
    if (s.onlyCaptured && !capturing) return;
    // Counted before anything is looked up, so whatever this frame uses is stamped with the
    // current number.
    ++s.draws;

    int w = 0, h = 0;
    SDL_GetRendererOutputSize(s.renderer, &w, &h);
    Letterbox box = Letterbox::Fit(w, h);
    SDL_RenderSetClipRect(s.renderer, nullptr);
    // The kept pixels are overwritten with black here, so the next real frame must be drawn whole.
    // The negated test also catches a scale that is NaN.
    if (!(box.scale > 0)) {  // minimised
        SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
        SDL_RenderClear(s.renderer);
        SDL_RenderPresent(s.renderer);
        s.redrawAll = true;
        return;
    }
    // Comes before any drawing, since it may switch the render target and ask for a full redraw.
    const bool kept = s.prepareFrame(w, h);
    if (!kept || &scene != s.lastScene) s.redrawAll = true;
    // The fingerprints do not include the text scale, so a change must repaint everything. It is
    // set before recording, which lays out the labels with it.
    if (scene.TextScale() != s.textScale) {
        s.textScale = scene.TextScale();
        s.redrawAll = true;
    }
    s.textBoxes.clear();

    s.list.Build(scene);
    std::span<const DrawList::Item> items = s.list.Items();
    // All items are recorded before anything is painted, because the dirty parts depend on the
    // whole list. s.drawn and items share their indices in the loop below.
    s.drawn.clear();
    for (std::size_t i = 0; i < items.size(); ++i)
        s.drawn.push_back(
            s.record(shownAs(items[i], box, w, h), static_cast<std::uint32_t>(i), box, engine));
    const SDL_Rect output{0, 0, w, h};
    s.findDirty(output);

    // Elements flying in from beyond the layout stay out of the bars.
    const SDL_Rect layout{static_cast<int>(std::lround(box.left)),
                          static_cast<int>(std::lround(box.top)),
                          static_cast<int>(std::lround(Letterbox::kLayoutWidth * box.scale)),
                          static_cast<int>(std::lround(Letterbox::kLayoutHeight * box.scale))};
    // Each part is cleared to black and then gets every item that meets it, in list order. The
    // clip matters for translucent items: painted outside the part, they would blend a second time
    // over pixels that were kept.
    for (const SDL_Rect& part : s.dirty) {
        SDL_RenderSetClipRect(s.renderer, &part);
        SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
        SDL_RenderFillRect(s.renderer, &part);
        SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
        SDL_Rect inside;
        const bool meetsLayout = SDL_IntersectRect(&part, &layout, &inside);
        const SDL_Rect* clip = nullptr;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool backdrop = isBackdrop(items[i]);
            // A backdrop may fill the bars beside the layout, so it is clipped to the part alone;
            // other items are clipped to where the part and the layout overlap.
            const SDL_Rect* within = backdrop ? &part : &inside;
            if ((!backdrop && !meetsLayout) || !SDL_HasIntersection(&s.drawn[i].bounds, within))
                continue;
            // Changes the clip only when it differs from the previous item's.
            if (clip != within) SDL_RenderSetClipRect(s.renderer, clip = within);
            s.draw(shownAs(items[i], box, w, h), box, engine);
        }
    }
    SDL_RenderSetClipRect(s.renderer, nullptr);
    // The software renderer has no separate frame: its output already holds the picture.
    if (kept && s.frame != nullptr) {
        SDL_SetRenderTarget(s.renderer, nullptr);
        SDL_RenderCopy(s.renderer, s.frame, nullptr, nullptr);
    }
    s.redrawAll = false;
    s.lastScene = &scene;
    // This frame's records become the ones to compare with next time, and the old vector's memory
    // is used again.
    std::swap(s.before, s.drawn);

    if (capturing) s.writeCapture(engine.log());
    SDL_RenderPresent(s.renderer);
    // Follows the drawing, so that every copy in use has been stamped by now. Labels are swept
    // less often, as they outlive their last use by many draws anyway.
    s.forgetOldScaled();
    if (s.draws % 30 == 0) s.forgetOldTexts();
}

// Rows from the top, three bytes a pixel: in an image 100 wide, (5, 2) starts at byte (2 * 100 +
// 5) * 3 = 615. The caller keeps x and y inside the image; nothing is checked here.
Color SdlRenderer::Pixels::At(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3;
    return {rgb[i] / 255.0f, rgb[i + 1] / 255.0f, rgb[i + 2] / 255.0f, 1};
}

// If reading fails, the picture keeps its size but is black, so At still works on it.
SdlRenderer::Pixels SdlRenderer::ReadPixels() const {
    Pixels p;
    SDL_GetRendererOutputSize(state_->renderer, &p.width, &p.height);
    p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    if (SDL_RenderReadPixels(state_->renderer, nullptr, SDL_PIXELFORMAT_RGB24, p.rgb.data(),
                             p.width * 3) != 0)
        p.rgb.assign(p.rgb.size(), 0);
    return p;
}

}  // namespace lanefall::platform
