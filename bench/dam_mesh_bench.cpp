// A view's 64 tiles of a written hill refined for one frame (capacity 12384
// each, block cache warm and cold) and the frame drawn through the 3D
// pipeline on OpenGL ES 2.0 (Mesa, surfaceless, into an off-screen target),
// beside drawing the same meshes prebuilt, in the same run: refining a frame
// must cost no more than drawing it. Vertices per second and frame time are
// reported.
//
// The view is the 3D chart's: the camera at the eye height over the view
// centre, looking north 23 degrees down over the hill, the library's camera
// at half the eye height straight down, meshes in the library's eighths of a
// metre. Each case runs at the chart's screen error (22 pixels) and at a
// dense one (4 pixels). "covered" is the share of the frame's pixels the
// terrain drew, read back once: a view that missed the hill would measure
// nothing but clipping.
#include "render3d/ts_display.h"
#include "render3d/ts_gpu.h"
#include "terrain3d/dam_lib.h"
#include "tools/dam_writer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <malloc.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTiles = 64, kCapacity = 12384;
constexpr int kWidth = 800, kHeight = 480;
// The view centre (metres from the dataset's origin: the middle of the
// hill's south edge) and the eye height.
constexpr double kCentreX = 8192.0, kCentreY = 2048.0, kEyeMetres = 1500.0;
constexpr S32 kPitch = 0x3BE94; // 23 degrees down, 16.16 of the matrix angle unit
constexpr float kScreenErrors[] = {22.0f, 4.0f};
constexpr int kErrorCases = 2;

const char* const kVertex = "attribute highp vec4 inVertex;\nattribute mediump vec2 inTexCoord;\n"
                            "uniform mediump mat4 MVPMatrix;\nvarying mediump vec2 TexCoord;\n"
                            "void main() { gl_Position = MVPMatrix * inVertex; TexCoord = inTexCoord; }\n";
const char* const kFragment = "uniform sampler2D sTexture;\nvarying mediump vec2 TexCoord;\n"
                              "void main() { gl_FragColor = texture2D(sTexture, TexCoord); }\n";
GLuint g_program = 0;

struct World {
    bool ok = false;
    std::string dir;
    std::vector<IPoint3d> fixed = std::vector<IPoint3d>(kCapacity);
    std::vector<S32> tex = std::vector<S32>(2 * kCapacity);
    std::vector<std::vector<S32>> meshes[kErrorCases], texCoords[kErrorCases]; // prebuilt, in the pipeline's form
    std::vector<U16> texture = std::vector<U16>(512 * 512, 0x7BEF);
    std::vector<S32> scratch = std::vector<S32>(3 * kCapacity);
    tsDisplay display{};
    ~World()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

GLuint compile(GLenum type, const char* source)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}

bool bBringUpGl(void)
{
    auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get == nullptr)
        return false;
    EGLDisplay d = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor))
        return false;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext c = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (c == EGL_NO_CONTEXT || !eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c))
        return false;
    GLuint fb = 0, rb = 0;
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g_program = glCreateProgram();
    glAttachShader(g_program, compile(GL_FRAGMENT_SHADER, kFragment));
    glAttachShader(g_program, compile(GL_VERTEX_SHADER, kVertex));
    glBindAttribLocation(g_program, 0, "inVertex");
    glBindAttribLocation(g_program, 1, "inTexCoord");
    glLinkProgram(g_program);
    TS_GPU_vUseGles2([] {}, [] { return (U32)g_program; }, nullptr);
    return true;
}

// One tile's mesh in the pipeline's form: the library's eighths of a metre,
// which the upload scales into the camera's units of 256 m.
S32 s32Refine(World& w, S32 tile, std::vector<S32>* out, std::vector<S32>* tex)
{
    const int n = RefineTileMesh_Fix(tile, w.fixed.data(), nullptr, tex->data(), kCapacity);
    for (int i = 0; i < n; ++i) {
        (*out)[3 * i] = w.fixed[i].x;
        (*out)[3 * i + 1] = w.fixed[i].y;
        (*out)[3 * i + 2] = w.fixed[i].z;
    }
    return n;
}

// The camera and the frame's matrices, as the 3D chart sets them (heading
// north, no base offset).
void vSetView(World& w, float fScreenError)
{
    SetVerticalExageration(1.0f);
    SetScreenError(fScreenError);
    SetFieldOfViewParams(60.0f, 60.0f, kWidth);
    SetCameraPos((float)kCentreX, (float)kCentreY, (float)(kEyeMetres / 2));
    SetCameraViewDirection(0.0f, 0.0f, -1.0f);
    tsDisplay* d = &w.display;
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_LoadIdentity(d);
    tsDisplay_Perspective(d, 35.0f, (float)kWidth / (float)kHeight, 0.1f, 10000.0f);
    const double E256 = 256.0 * kEyeMetres;
    const S32 centre[3] = {(S32)-std::llround(256.0 * kCentreX), (S32)std::llround(E256 / 2),
                           (S32)std::llround(E256 - 256.0 * kCentreY)};
    tsMatrix camera;
    tsMatrix_Set(&camera, 0, kPitch, 0, centre);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_LoadIdentity(d);
    tsDisplay_LoadMatrixx(d, &camera);
    tsDisplay_CombineMatrices(d);
    tsMatrix_Multiply(&d->OpenGlMatrix, &d->Projection[d->ProjStackPtr], &camera);
    d->vertOffsetX = d->vertOffsetY = 0;
    d->UpdateOpenGlMatrix = TRUE;
}

World& world()
{
    static World w;
    static bool made = false;
    if (made)
        return w;
    made = true;
    // Memory freed at the heap's top stays with the process: otherwise a
    // frame whose allocations happen to end the heap gives it back to the
    // system and takes it again each frame, and the figure measures the
    // kernel's page-table flushes instead of the drawing.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    w.dir = (std::filesystem::temp_directory_path() / ("dam_mesh_bench." + std::to_string(getpid()))).string();
    DamGenSpec s;
    s.shape = DAMGEN_HILL;
    s.columns = s.rows = 8;
    s.tileMetres = 2048;
    s.gridPower = 6;
    s.splitLevel = 6; // blocks within the cache's 4096 bytes
    s.rgbCodec = 0;
    s.heightAndShading = false;
    s.validityMap = false;
    s.links = false;
    if (!DAMGEN_sWrite(s, w.dir, "SET").empty() || !bBringUpGl())
        return w;
    static U8 blocks[4096 * 4096];
    if (InitDamLib(1 << 20, nullptr, 4096, 4096, blocks) != 1 || OpenDataset((w.dir + "/SET.DDS").c_str()) != 1)
        return w;
    SetDataPath((w.dir + "/3D/").c_str());
    for (S32 n = 0; n < kTiles; ++n)
        LoadTile(n);
    tsDisplay_Init(&w.display, kWidth, kHeight, nullptr, nullptr, 0);
    tsDisplay_SetClearColor(&w.display, 0x001F); // blue, beside the grey terrain
    for (int e = 0; e < kErrorCases; ++e) {
        vSetView(w, kScreenErrors[e]);
        BeginNewRefinement();
        for (S32 n = 0; n < kTiles; ++n) {
            std::vector<S32> mesh(3 * kCapacity), tex(2 * kCapacity);
            mesh.resize(3 * (size_t)s32Refine(w, n, &mesh, &tex));
            w.meshes[e].push_back(mesh);
            w.texCoords[e].push_back(tex);
        }
    }
    w.ok = true;
    return w;
}

void vDraw(World& w, const std::vector<std::vector<S32>>& meshes, const std::vector<std::vector<S32>>& tex);

// The world with the pipeline's GPU objects made (the first frame makes
// them) and the view of the case's screen error set.
World& warmWorld(int e)
{
    static bool warmed = false;
    World& w = world();
    if (w.ok && !warmed) {
        vSetView(w, kScreenErrors[0]);
        vDraw(w, w.meshes[0], w.texCoords[0]);
        warmed = true;
    }
    if (w.ok)
        vSetView(w, kScreenErrors[e]);
    return w;
}

// The share of the frame's pixels that are not the clear colour.
double dCovered(void)
{
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    std::vector<U8> rgba((size_t)kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    size_t n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        bool bClear = true;
        for (int c = 0; c < 3; ++c)
            bClear = bClear && std::fabs(rgba[i + (size_t)c] - clear[c] * 255.0f) <= 8.0f;
        n += !bClear;
    }
    return (double)n / ((double)kWidth * kHeight);
}

// Draws the frame from meshes in the pipeline's form (uploaded afresh).
void vDraw(World& w, const std::vector<std::vector<S32>>& meshes, const std::vector<std::vector<S32>>& tex)
{
    tsDisplay_BeginScene(&w.display);
    tsDisplay_ClearScene(&w.display);
    for (S32 n = 0; n < kTiles; ++n) {
        if (meshes[(size_t)n].empty())
            continue;
        std::memcpy(w.scratch.data(), meshes[(size_t)n].data(), meshes[(size_t)n].size() * sizeof(S32));
        tsDisplay_DrawTile(&w.display, n, w.scratch.data(), (S32)meshes[(size_t)n].size() / 3, w.texture.data(),
                           tex[(size_t)n].data(), TRUE);
    }
    tsDisplay_EndScene(&w.display);
    glFinish();
}

void vReport(benchmark::State& state, S64 vertices)
{
    state.counters["covered"] = dCovered();
    state.counters["vertices_per_frame"] = state.iterations() > 0 ? (double)vertices / (double)state.iterations() : 0.0;
    state.counters["vertices_per_s"] = benchmark::Counter((double)vertices, benchmark::Counter::kIsRate);
    // Real time: the drawing runs in the GL driver's threads as well.
    state.counters["frame_time"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RefineView(benchmark::State& state)
{
    const int e = (int)state.range(1);
    World& w = warmWorld(e);
    if (!w.ok) {
        state.SkipWithError("no dataset or no surfaceless OpenGL ES 2.0");
        return;
    }
    const bool cold = state.range(0) != 0;
    std::vector<S32> mesh(3 * kCapacity), tex(2 * kCapacity);
    S64 vertices = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            for (S32 n = 0; n < kTiles; ++n)
                DiscardAllTileBlocks(n);
            state.ResumeTiming();
        }
        BeginNewRefinement();
        for (S32 n = 0; n < kTiles; ++n)
            vertices += s32Refine(w, n, &mesh, &tex);
        benchmark::DoNotOptimize(mesh.data());
    }
    state.counters["vertices_per_s"] = benchmark::Counter((double)vertices, benchmark::Counter::kIsRate);
    state.counters["vertices_per_frame"] = state.iterations() > 0 ? (double)vertices / (double)state.iterations() : 0.0;
}
BENCHMARK(BM_RefineView)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"cold", "dense"})
    ->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DrawPrebuiltFrame(benchmark::State& state)
{
    const int e = (int)state.range(0);
    World& w = warmWorld(e);
    if (!w.ok) {
        state.SkipWithError("no dataset or no surfaceless OpenGL ES 2.0");
        return;
    }
    S64 vertices = 0;
    for (auto _ : state) {
        vDraw(w, w.meshes[e], w.texCoords[e]);
        for (const auto& m : w.meshes[e])
            vertices += (S64)m.size() / 3;
    }
    vReport(state, vertices);
}
BENCHMARK(BM_DrawPrebuiltFrame)->Arg(0)->Arg(1)->ArgName("dense")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RefineAndDrawFrame(benchmark::State& state)
{
    World& w = warmWorld((int)state.range(0));
    if (!w.ok) {
        state.SkipWithError("no dataset or no surfaceless OpenGL ES 2.0");
        return;
    }
    std::vector<std::vector<S32>> meshes(kTiles, std::vector<S32>(3 * kCapacity)), tex(kTiles, std::vector<S32>(2 * kCapacity));
    S64 vertices = 0;
    for (auto _ : state) {
        BeginNewRefinement();
        for (S32 n = 0; n < kTiles; ++n) {
            meshes[(size_t)n].resize(3 * kCapacity);
            meshes[(size_t)n].resize(3 * (size_t)s32Refine(w, n, &meshes[(size_t)n], &tex[(size_t)n]));
            vertices += (S64)meshes[(size_t)n].size() / 3;
        }
        vDraw(w, meshes, tex);
    }
    vReport(state, vertices);
}
BENCHMARK(BM_RefineAndDrawFrame)->Arg(0)->Arg(1)->ArgName("dense")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
