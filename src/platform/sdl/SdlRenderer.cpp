#include "platform/sdl/SdlRenderer.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string_view>
#include <system_error>
#include <tuple>

#include "platform/DrawList.hpp"
#include "platform/Engine.hpp"
#include "platform/FileIo.hpp"
#include "platform/Image.hpp"
#include "platform/ParticleEffect.hpp"
#include "platform/Scene.hpp"
#include "platform/Slider.hpp"
#include "platform/Text.hpp"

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
    int step = 1;
    while ((px >> 5) >= step * 2) step *= 2;
    return (px + step / 2) / step * step;
}

}  // namespace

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
    return !found.empty() && fs::is_regular_file(found, ec) ? found : fs::path{};
}

std::string FontProblem(const fs::path& font) {
    std::error_code ec;
    if (!fs::is_regular_file(font, ec)) return "no such file";
    if (TTF_Init() != 0) return std::string("SDL_ttf does not start: ") + TTF_GetError();
    TTF_Font* f = TTF_OpenFont(font.c_str(), 16);
    std::string problem = f == nullptr
                              ? std::string("not a font SDL_ttf can read: ") + TTF_GetError()
                              : std::string();
    if (f != nullptr) TTF_CloseFont(f);
    TTF_Quit();
    return problem;
}

struct SdlRenderer::State {
    SDL_Surface* surface = nullptr;  // the image drawn into, offscreen only
    SDL_Renderer* renderer = nullptr;
    bool ttf = false;

    fs::path fontPath;
    TTF_Font* font = nullptr;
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
        std::uint64_t used;
    };
    std::map<TextKey, TextEntry, TextLess> texts;
    std::map<std::string, SDL_Texture*, std::less<>> sprites;  // null: missing, reported once

    DrawList list;
    std::uint64_t draws = 0;
    std::uint64_t captureFrame = 0;
    fs::path capturePath;
    Capture capture = Capture::None;
    bool onlyCaptured = false;

    ~State() {
        for (auto& [key, entry] : texts)
            if (entry.texture != nullptr) SDL_DestroyTexture(entry.texture);
        for (auto& [name, texture] : sprites)
            if (texture != nullptr) SDL_DestroyTexture(texture);
        if (font != nullptr) TTF_CloseFont(font);
        if (ttf) TTF_Quit();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (surface != nullptr) SDL_FreeSurface(surface);
    }

    void begin() {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        ttf = TTF_Init() == 0;
    }

    TTF_Font* fontAt(int px, Log& log);
    SDL_Texture* sprite(std::string_view name, Engine& engine);
    const TextEntry& text(const TextView& view, Log& log);

    void fill(const DrawList::Item& item, const Letterbox& box, SDL_Texture* texture, Color c);
    void drawImage(const DrawList::Item& item, const Letterbox& box, Engine& engine);
    void drawSlider(const DrawList::Item& item, const Letterbox& box);
    void drawText(const DrawList::Item& item, const Letterbox& box, Log& log);
    void drawParticles(const DrawList::Item& item, const Letterbox& box);
    void forgetOldTexts();
    void writeCapture(Log& log);
};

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
    TTF_SetFontSize(font, px);
    return font;
}

SDL_Texture* SdlRenderer::State::sprite(std::string_view name, Engine& engine) {
    if (auto it = sprites.find(name); it != sprites.end()) return it->second;
    fs::path path = engine.assets().PathOf(std::string("sprites/") + std::string(name), ".png");
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0, n = 0;
    std::string problem;
    if (stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4)) {
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(data, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
        if (s != nullptr) texture = SDL_CreateTextureFromSurface(renderer, s);
        if (texture == nullptr) problem = SDL_GetError();
        SDL_FreeSurface(s);
        stbi_image_free(data);
    } else {
        problem = stbi_failure_reason();
    }
    if (texture != nullptr) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // Sprites are drawn at many sizes; nearest sampling would break their smooth edges.
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    } else {
        engine.log().Error("Cannot load the sprite '" + std::string(name) + "' (" + path.string() +
                           "): " + problem + "; drawing its colour instead");
    }
    sprites.emplace(std::string(name), texture);
    return texture;
}

const SdlRenderer::State::TextEntry& SdlRenderer::State::text(const TextView& view, Log& log) {
    if (auto it = texts.find(view); it != texts.end()) {
        it->second.used = draws;
        return it->second;
    }
    TextEntry entry{nullptr, 0, 0, draws};
    if (TTF_Font* f = fontAt(view.px, log)) {
        TTF_SetFontWrappedAlign(f, view.align == TextAlignment::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                   : view.align == TextAlignment::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                        : TTF_WRAPPED_ALIGN_CENTER);
        std::string copy(view.text);
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(
            f, copy.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(view.wrap));
        if (s != nullptr) {
            entry.texture = SDL_CreateTextureFromSurface(renderer, s);
            entry.w = s->w;
            entry.h = s->h;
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

// The item's rectangle, turned by its rotation, in a colour or a tinted texture.
void SdlRenderer::State::fill(const DrawList::Item& item, const Letterbox& box,
                              SDL_Texture* texture, Color c) {
    SDL_Color tint = sdlColor(c);
    if (tint.a == 0) return;
    float w = item.size.x * box.scale, h = item.size.y * box.scale;
    if (w <= 0 || h <= 0) return;
    Vector2 centre = box.ToPixels(item.centre);
    if (std::abs(std::fmod(item.rotation, 360.0f)) < 0.01f) {
        SDL_FRect r{centre.x - w / 2, centre.y - h / 2, w, h};
        if (texture != nullptr) {
            SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
            SDL_SetTextureAlphaMod(texture, tint.a);
            SDL_RenderCopyF(renderer, texture, nullptr, &r);
        } else {
            SDL_SetRenderDrawColor(renderer, tint.r, tint.g, tint.b, tint.a);
            SDL_RenderFillRectF(renderer, &r);
        }
        return;
    }
    // Counter-clockwise in the layout (y up) is counter-clockwise on screen too; only the
    // pixel rows run the other way.
    float a = item.rotation * std::numbers::pi_v<float> / 180.0f;
    float cs = std::cos(a), sn = std::sin(a);
    constexpr std::array<std::array<float, 2>, 4> corners{
        {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}}};
    std::array<SDL_Vertex, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
        float x = corners[i][0] * item.size.x, y = corners[i][1] * item.size.y;
        Vector2 p =
            box.ToPixels({item.centre.x + x * cs - y * sn, item.centre.y + x * sn + y * cs});
        v[i].position = {p.x, p.y};
        v[i].color = tint;
        v[i].tex_coord = {corners[i][0] + 0.5f, 0.5f - corners[i][1]};
    }
    constexpr std::array<int, 6> indices{0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer, texture, v.data(), 4, indices.data(), 6);
}

void SdlRenderer::State::drawImage(const DrawList::Item& item, const Letterbox& box,
                                   Engine& engine) {
    const Image& image = item.image();
    SDL_Texture* texture = image.sprite.empty() ? nullptr : sprite(image.sprite, engine);
    fill(item, box, texture, image.color);
}

void SdlRenderer::State::drawSlider(const DrawList::Item& item, const Letterbox& box) {
    const Slider& slider = item.slider();
    float span = slider.maxValue() - slider.minValue();
    float part = span > 0 ? (slider.value() - slider.minValue()) / span : 0.0f;
    fill(item, box, nullptr, {0, 0, 0, 0.35f});
    if (part <= 0) return;
    DrawList::Item bar = item;
    bar.size.x = item.size.x * part;
    bar.centre.x = item.centre.x - (item.size.x - bar.size.x) / 2;
    bar.rotation = 0;
    fill(bar, box, nullptr, {1, 1, 1, 0.9f});
}

void SdlRenderer::State::drawText(const DrawList::Item& item, const Letterbox& box, Log& log) {
    const Text& label = item.text();
    if (label.text.empty()) return;
    SDL_Color tint = sdlColor(label.color);
    if (tint.a == 0) return;
    float exact = label.fontSize * std::abs(item.scale.y) * box.scale;
    int wanted = static_cast<int>(std::lround(std::min(exact, 2000.0f)));
    if (wanted < 1) return;
    int px = sizeStep(wanted);
    float stretch = exact / static_cast<float>(px);
    int wrap = static_cast<int>(std::lround(item.size.x * box.scale / stretch));
    const TextEntry& entry = text({label.text, px, std::max(wrap, 0), label.alignment}, log);
    if (entry.texture == nullptr) return;

    float w = static_cast<float>(entry.w) * stretch, h = static_cast<float>(entry.h) * stretch;
    Vector2 centre = box.ToPixels(item.centre);
    float half = item.size.x * box.scale / 2;
    float x = label.alignment == TextAlignment::Left    ? centre.x - half
              : label.alignment == TextAlignment::Right ? centre.x + half - w
                                                        : centre.x - w / 2;
    SDL_FRect r{x, centre.y - h / 2, w, h};
    SDL_SetTextureColorMod(entry.texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(entry.texture, tint.a);
    if (std::abs(std::fmod(item.rotation, 360.0f)) < 0.01f) {
        SDL_RenderCopyF(renderer, entry.texture, nullptr, &r);
    } else {
        SDL_FPoint pivot{centre.x - r.x, centre.y - r.y};
        SDL_RenderCopyExF(renderer, entry.texture, nullptr, &r, -item.rotation, &pivot,
                          SDL_FLIP_NONE);
    }
}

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

void SdlRenderer::State::forgetOldTexts() {
    for (auto it = texts.begin(); it != texts.end();) {
        if (it->second.used + kTextLifetime < draws) {
            if (it->second.texture != nullptr) SDL_DestroyTexture(it->second.texture);
            it = texts.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlRenderer::State::writeCapture(Log& log) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    std::string problem;
    std::error_code ec;
    fs::path folder = capturePath.parent_path();
    fs::path partial = capturePath;
    partial += ".partial";
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) != 0)
        problem = std::string("cannot read the frame back: ") + SDL_GetError();
    else if (!folder.empty() && !fs::is_directory(folder, ec))
        problem = "the folder " + folder.string() + " does not exist";
    // Written beside and renamed, so a failed write leaves an older picture whole.
    else if (stbi_write_png(partial.c_str(), w, h, 3, rgb.data(), w * 3) == 0)
        problem = "cannot write " + partial.string();
    else if (std::string there = ReplaceProblem(capturePath); !there.empty())
        problem = capturePath.string() + " " + there + "; it is not replaced";
    else if (fs::rename(partial, capturePath, ec); ec)
        problem = "cannot rename " + partial.string() + ": " + ec.message();
    if (problem.empty()) {
        capture = Capture::Written;
        log.Info("Screenshot of frame " + std::to_string(captureFrame) + " written to " +
                 capturePath.string());
    } else {
        capture = Capture::Failed;
        fs::remove(partial, ec);
        log.Error("No screenshot: " + problem);
    }
}

SdlRenderer::SdlRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
SdlRenderer::~SdlRenderer() = default;

std::unique_ptr<SdlRenderer> SdlRenderer::Offscreen(int width, int height, fs::path font,
                                                    std::string& why) {
    auto state = std::make_unique<State>();
    state->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (state->surface != nullptr) state->renderer = SDL_CreateSoftwareRenderer(state->surface);
    if (state->renderer == nullptr) {
        why = std::string("no offscreen renderer: ") + SDL_GetError();
        return nullptr;
    }
    state->fontPath = std::move(font);
    state->begin();
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(state)));
}

std::unique_ptr<SdlRenderer> SdlRenderer::ForWindow(SDL_Window* window, bool software,
                                                    fs::path font, std::string& why) {
    auto state = std::make_unique<State>();
    if (!software) state->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (state->renderer == nullptr)
        state->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (state->renderer == nullptr) {
        why = std::string("no renderer for the window: ") + SDL_GetError();
        return nullptr;
    }
    state->fontPath = std::move(font);
    state->begin();
    // A black first frame; the window's pixel buffer is made now, with the window.
    SDL_SetRenderDrawColor(state->renderer, 0, 0, 0, 255);
    SDL_RenderClear(state->renderer);
    SDL_RenderPresent(state->renderer);
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(state)));
}

void SdlRenderer::CaptureFrame(std::uint64_t frame, fs::path path) {
    state_->captureFrame = frame;
    state_->capturePath = std::move(path);
    state_->capture = Capture::Pending;
}

SdlRenderer::Capture SdlRenderer::CaptureState() const {
    return state_->capture;
}
void SdlRenderer::DrawOnlyCapturedFrame(bool only) {
    state_->onlyCaptured = only;
}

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
    ++s.draws;

    Letterbox box = Layout();
    SDL_RenderSetClipRect(s.renderer, nullptr);
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (!(box.scale > 0)) {  // minimised
        SDL_RenderPresent(s.renderer);
        return;
    }
    // Elements flying in from beyond the layout stay out of the bars.
    SDL_Rect clip{static_cast<int>(std::lround(box.left)), static_cast<int>(std::lround(box.top)),
                  static_cast<int>(std::lround(Letterbox::kLayoutWidth * box.scale)),
                  static_cast<int>(std::lround(Letterbox::kLayoutHeight * box.scale))};
    SDL_RenderSetClipRect(s.renderer, &clip);

    s.list.Build(scene);
    for (const DrawList::Item& item : s.list.Items()) {
        switch (item.kind) {
            case DrawList::Kind::Image:
                s.drawImage(item, box, engine);
                break;
            case DrawList::Kind::Slider:
                s.drawSlider(item, box);
                break;
            case DrawList::Kind::Text:
                s.drawText(item, box, engine.log());
                break;
            case DrawList::Kind::Particles:
                s.drawParticles(item, box);
                break;
        }
    }
    SDL_RenderSetClipRect(s.renderer, nullptr);
    if (capturing) s.writeCapture(engine.log());
    SDL_RenderPresent(s.renderer);
    if (s.draws % 30 == 0) s.forgetOldTexts();
}

Color SdlRenderer::Pixels::At(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3;
    return {rgb[i] / 255.0f, rgb[i + 1] / 255.0f, rgb[i + 2] / 255.0f, 1};
}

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
