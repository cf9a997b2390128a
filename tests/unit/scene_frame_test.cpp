// The scene as GL calls: the fixed state and light of SetupScene, and whole
// frames checked pass by pass. A small state tracker replays the recorded
// calls from OpenGL's initial state and notes, at every glBegin, the state
// the scene's table fixes; consecutive blocks drawn under the same state and
// of the same kind form one pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "apps/demo/glapp.h"
#include "ketrel2/model/model.h"
#include "support/fake_platform.h"
#include "support/gl_recorder.h"
#include "support/model_builder.h"
#include "support/scene_folder.h"

using namespace ketrel2;

namespace {

using TCalls = std::vector<std::string>;

// Read through the TickCount hook as milliseconds. SetUp does not reset it, so the value carries
// over between tests, and a test whose result depends on the time sets it before RenderFrame().
uint32_t gTicks = 0;
// Pairs of timer id and interval in milliseconds, in the order they were set. It lives at
// namespace scope because the lambdas in SetUp capture nothing.
std::vector<std::pair<uint32_t, uint32_t>> gTimers;

// The arguments of a call, "glDepthFunc(GL_LESS)" -> "GL_LESS".
std::string Args(const std::string& call) {
  // Subtracting 2 leaves out both parentheses: in "glDepthFunc(GL_LESS)" open is 11 and the size
  // 20, so 7 characters are kept. The call must contain "(" and end in ")".
  size_t open = call.find('(');
  return call.substr(open + 1, call.size() - open - 2);
}
// Without a "(" find() gives npos, and the whole string comes back.
std::string Name(const std::string& call) { return call.substr(0, call.find('(')); }

struct TPass {
  std::string kind;   // "points", "model" or "volume"
  // Compared as a whole string with the rows below, so it must keep the exact wording that State()
  // and Row() share.
  std::string state;  // the columns of the scene's table
  size_t blocks = 0;  // glBegin/glEnd blocks drawn in it
};

// Replays calls from OpenGL's initial state.
class TStateTracker {
 public:
  // State calls only update the members; a glBegin takes a snapshot of them. The members outlive
  // the call, so each recording needs a fresh tracker, and the recording must include the calls of
  // SetupScene(), or the rows would be compared with OpenGL's defaults.
  std::vector<TPass> Replay(const TCalls& calls) {
    std::vector<TPass> passes;
    for (size_t i = 0; i < calls.size(); ++i) {
      const std::string& call = calls[i];
      std::string name = Name(call);
      // Every capability is stored, but State() reports only the depth test, stencil test,
      // blending and lighting.
      if (name == "glEnable") caps_[Args(call)] = true;
      if (name == "glDisable") caps_[Args(call)] = false;
      if (name == "glPolygonMode") {
        std::string args = Args(call);
        std::string face = args.substr(0, args.find(','));
        std::string mode = args.substr(args.find(' ') + 1);
        // GL_FRONT_AND_BACK differs from both names, so it passes both tests and sets both modes;
        // a single face passes only its own.
        if (face != "GL_BACK") front_ = mode;
        if (face != "GL_FRONT") back_ = mode;
      }
      // The argument list is kept as one string, so a row matches only if it spells the arguments
      // as the recorder prints them.
      if (name == "glColorMask" || name == "glDepthFunc" || name == "glDepthMask" || name == "glStencilFunc" ||
          name == "glStencilOp" || name == "glCullFace" || name == "glBlendFunc")
        values_[name] = Args(call);
      if (name != "glBegin") continue;
      // Model triangles send a normal straight after glBegin, while shadow volumes send only
      // vertices, so the next call tells them apart. The bounds check covers a recording that ends
      // in glBegin.
      std::string kind = Args(call) == "GL_POINTS"                                        ? "points"
                         : i + 1 < calls.size() && Name(calls[i + 1]) == "glNormal3fv" ? "model"
                                                                                         : "volume";
      std::string state = State();
      // Only the last pass is compared. Coming back to an earlier state therefore opens a new
      // entry, which keeps the passes of a second frame apart from those of the first.
      if (passes.empty() || passes.back().kind != kind || passes.back().state != state)
        passes.push_back({kind, state, 0});
      ++passes.back().blocks;
    }
    return passes;
  }

  std::string State() {
    // A capability that was never switched is inserted by operator[] as false, which is OpenGL's
    // initial value for the four read here. That insertion is also why State() cannot be const.
    auto onOff = [&](const char* cap) { return caps_[cap] ? std::string("on") : std::string("off"); };
    return "colour " + values_["glColorMask"] + "; depth " + onOff("GL_DEPTH_TEST") + " " + values_["glDepthFunc"] +
           ", writes " + values_["glDepthMask"] + "; stencil " + onOff("GL_STENCIL_TEST") + " " +
           values_["glStencilFunc"] + ", op " + values_["glStencilOp"] + "; cull " + values_["glCullFace"] +
           "; blend " + onOff("GL_BLEND") + " " + values_["glBlendFunc"] + "; polygons " + front_ + " " + back_ +
           "; lighting " + onOff("GL_LIGHTING");
  }

 private:
  std::map<std::string, bool> caps_;
  // These defaults must be spelled like the recorded calls, since one row has to match both a
  // value never set and the same value set again after another pass changed it.
  std::map<std::string, std::string> values_ = {
      {"glColorMask", "GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE"},
      {"glDepthFunc", "GL_LESS"},
      {"glDepthMask", "GL_TRUE"},
      {"glStencilFunc", "GL_ALWAYS, 0, 255"},
      {"glStencilOp", "GL_KEEP, GL_KEEP, GL_KEEP"},
      {"glCullFace", "GL_BACK"},
      {"glBlendFunc", "GL_ONE, GL_ZERO"},
  };
  // Front and back are tracked apart because SetupScene() sets the mode of front faces only; back
  // faces keep this initial value until a call names them.
  std::string front_ = "GL_FILL";
  std::string back_ = "GL_FILL";
};

const std::string kColourOn = "GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE";
const std::string kColourOff = "GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE";

// Depth test and blending are written as "on" for every row, while the stencil argument carries
// its own "on" or "off" before the function. Any change of wording here needs the same change in
// TStateTracker::State().
std::string Row(const std::string& colour, const std::string& depth, const std::string& writes,
                const std::string& stencil, const std::string& op, const std::string& cull, const std::string& blend,
                const std::string& polygons, const std::string& lighting) {
  return "colour " + colour + "; depth on " + depth + ", writes " + writes + "; stencil " + stencil + ", op " + op +
         "; cull " + cull + "; blend on " + blend + "; polygons " + polygons + "; lighting " + lighting;
}

// The scene's table, one row per pass, and the light marker before them.
const std::string kAlphaBlend = "GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA";
const std::string kKeep = "GL_KEEP, GL_KEEP, GL_KEEP";
// Lighting is off here so that the point shows its glColor3f yellow. The rest is the state
// SetupScene() leaves, so this row also checks that the previous frame restored it.
const std::string kMarker =
    Row(kColourOn, "GL_LESS", "GL_TRUE", "off GL_ALWAYS, 0, 255", kKeep, "GL_BACK", kAlphaBlend, "GL_FILL GL_FILL", "off");
// The only model pass that writes depth; the volumes and pass 3 are tested against what it leaves.
const std::string kPass1 =
    Row(kColourOn, "GL_LEQUAL", "GL_TRUE", "off GL_ALWAYS, 0, 255", kKeep, "GL_BACK", kAlphaBlend, "GL_FILL GL_FILL", "on");
// With back faces culled, each front face of a volume that passes the depth test adds 1 to the
// stencil. Colour and depth stay untouched.
const std::string kPass2a = Row(kColourOff, "GL_LESS", "GL_FALSE", "on GL_ALWAYS, 0, 255", "GL_KEEP, GL_KEEP, GL_INCR",
                                "GL_BACK", kAlphaBlend, "GL_FILL GL_FILL", "on");
// Now the back faces that pass the depth test subtract 1. For a surface inside one volume, seen
// from outside it, the front face counts +1 and the back face lies behind the surface and fails,
// so 1 remains; a surface behind the whole volume gets +1 - 1 = 0.
const std::string kPass2b = Row(kColourOff, "GL_LESS", "GL_FALSE", "on GL_ALWAYS, 0, 255", "GL_KEEP, GL_KEEP, GL_DECR",
                                "GL_FRONT", kAlphaBlend, "GL_FILL GL_FILL", "on");
// Adds light only where the stencil count is 0, that is outside the shadows. The model is drawn at
// the depths pass 1 stored, so GL_LEQUAL is needed: GL_LESS would reject equal depths.
const std::string kPass3 = Row(kColourOn, "GL_LEQUAL", "GL_FALSE", "on GL_EQUAL, 0, 255", kKeep, "GL_BACK",
                               "GL_ONE, GL_ONE", "GL_FILL GL_FILL", "on");
// Apart from the line mode and the lighting this equals the marker's state, so the mode must go
// back to GL_FILL before the next frame's marker.
const std::string kOverlay =
    Row(kColourOn, "GL_LESS", "GL_TRUE", "off GL_ALWAYS, 0, 255", kKeep, "GL_BACK", kAlphaBlend, "GL_LINE GL_LINE", "on");

// Runs the scene in a folder of its own holding an empty "meshes/test.txt";
// the test then builds the model in code through SceneModel().
class SceneFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    gTimers.clear();
    ScenePlatform.TickCount = [] { return gTicks; };
    ScenePlatform.SetTimer = [](uint32_t id, uint32_t ms) { gTimers.emplace_back(id, ms); };
  }
  void TearDown() override {
    // Also runs after tests that already released the scene or whose set-up threw, so
    // ReleaseScene() has to accept being called with no model loaded.
    ReleaseScene();
    // Drops the test's hooks so that they do not reach later tests.
    ScenePlatform = TScenePlatform{};
  }

  // Meshes 0, 1 and 3 boxes resting on mesh 2, the floor.
  void BuildModel(int meshes) {
    // SetupScene() must have run before, as it creates the model.
    TAll3dsMesh* model = SceneModel();
    // A failed ASSERT returns from BuildModel() only; the calling test goes on.
    ASSERT_NE(model, nullptr);
    AddMaterial(*model, 0.8f, 0.6f, 0.4f);
    AddMaterial(*model, 0.5f, 0.5f, 0.5f);
    // The thresholds are cumulative and the order fixes the mesh indices: 3 builds two boxes and
    // the floor, 4 adds the box at index 3. The expected volume counts rely on the floor being
    // mesh 2.
    if (meshes > 0) AddBox(*model, {-0.2f, 0.2f, 0}, {0, 0.4f, 0.2f}, 0);
    if (meshes > 1) AddBox(*model, {0.3f, 0.2f, 0}, {0.5f, 0.4f, 0.2f}, 0);
    if (meshes > 2) AddFloor(*model, -1, -1, 2, 2, 0, 2, 1);
    if (meshes > 3) AddBox(*model, {0.8f, 0.2f, 0}, {1.0f, 0.4f, 0.2f}, 0);
  }

  TSceneFolder folder;
  // The windowing layer's stand-in: the scene's call to resolve the entry
  // points again reaches it, not the process's real loader.
  TFakePlatform platform;
  TGlRecorder recorder;
};

}  // namespace

TEST_F(SceneFrame, SetupFixesTheStateAndLightLoadsTheModelAndStartsTheTimer) {
  SetupScene();
  EXPECT_EQ(platform.Calls, (TCalls{"ResolveCoreEntryPoints"}));
  EXPECT_EQ(recorder.Calls, (TCalls{
                                "glClearColor(0, 0, 0, 0)",
                                "glShadeModel(GL_SMOOTH)",
                                "glClearDepth(1)",
                                "glEnable(GL_DEPTH_TEST)",
                                "glDepthFunc(GL_LESS)",
                                "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
                                "glEnable(GL_TEXTURE_2D)",
                                "glPolygonMode(GL_FRONT, GL_FILL)",
                                "glEnable(GL_CULL_FACE)",
                                "glCullFace(GL_BACK)",
                                "glDisable(GL_NORMALIZE)",
                                "glEnable(GL_BLEND)",
                                "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
                                "glLightfv(GL_LIGHT0, GL_DIFFUSE, [1, 1, 1, 0])",
                                "glLightfv(GL_LIGHT0, GL_AMBIENT, [1, 1, 1, 0])",
                                "glLightfv(GL_LIGHT0, GL_SPECULAR, [1, 1, 1, 0])",
                                "glLightfv(GL_LIGHT0, GL_POSITION, [-1, -10, 1, 0])",
                                "glEnable(GL_LIGHT0)",
                                "glEnable(GL_LIGHTING)",
                            }));
  ASSERT_NE(SceneModel(), nullptr);
  EXPECT_EQ(SceneModel()->TexturePath, "textures\\");
  EXPECT_EQ(SceneModel()->FileName, "meshes\\test.txt");
  EXPECT_EQ(gTimers, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 17}}));
  ReleaseScene();
  EXPECT_EQ(SceneModel(), nullptr);
}

TEST_F(SceneFrame, AMissingModelFileEndsTheSetUpWithTheLoadError) {
  std::filesystem::remove(std::filesystem::path("meshes") / "test.txt");
  EXPECT_THROW(SetupScene(), std::exception);
  // The timer must therefore start only after the model has loaded.
  EXPECT_TRUE(gTimers.empty());
}

TEST_F(SceneFrame, EveryFrameRunsThePassesOfTheTableAndEndsInTheStateItStartedFrom) {
  SetupScene();
  BuildModel(4);
  gTicks = 3000;  // sin(3) * 5 = 0.7056
  const std::string x = "0.7056";
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    // The recording is not cleared between frames, because the replay below needs the set-up and
    // both frames in one sequence.
    size_t start = recorder.Calls.size();
    RenderFrame();
    // Clear, light, marker, camera and read-back come first, in this order.
    TCalls head(recorder.Calls.begin() + static_cast<long>(start), recorder.Calls.begin() + static_cast<long>(start + 20));
    // OpenGL transforms a light position by the current modelview matrix, so it is sent right
    // after glLoadIdentity and before the camera's translation and rotation. The last two calls
    // already belong to pass 1; the replay checks what follows.
    EXPECT_EQ(head, (TCalls{
                        "glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)",
                        "glLoadIdentity()",
                        "glLightfv(GL_LIGHT0, GL_POSITION, [" + x + ", -10, 1, 0])",
                        "glEnable(GL_LIGHTING)",
                        "glDisable(GL_LIGHTING)",
                        "glColor3f(1, 1, 0)",
                        "glPointSize(5)",
                        "glBegin(GL_POINTS)",
                        "glVertex3f(" + x + ", -10, 1)",
                        "glEnd()",
                        "glPointSize(1)",
                        "glEnable(GL_LIGHTING)",
                        "glTranslatef(-0.5, -0.5, -2)",
                        "glRotatef(270, 1, 0, 0)",
                        "glPushMatrix()",
                        "glLoadIdentity()",
                        "glGetFloatv(GL_MODELVIEW_MATRIX)",
                        "glPopMatrix()",
                        "glDepthMask(GL_TRUE)",
                        "glDepthFunc(GL_LEQUAL)",
                    }));
    EXPECT_EQ(SceneLightPosition, (TVector3{static_cast<float>(std::sin(3.0) * 5.0), -10, 1}));
  }
  // Replaying the set-up and both frames from OpenGL's initial state. Each
  // frame: the marker, pass 1 (one block per triangle: three boxes of 12 and
  // a floor of 8), the volumes of meshes 0, 1, 3 in 2a and 2b (two blocks
  // each), pass 3, and mesh 0's volume as lines. The second frame starts
  // from the state the first one left.
  std::vector<TPass> passes = TStateTracker().Replay(recorder.Calls);
  const std::vector<std::pair<std::string, size_t>> expected = {
      {"points", 1}, {"model", 44}, {"volume", 6}, {"volume", 6}, {"model", 44}, {"volume", 2}};
  const std::vector<std::string> rows = {kMarker, kPass1, kPass2a, kPass2b, kPass3, kOverlay};
  // Two frames of six passes give 12. The index p % 6 holds passes 6 to 11 to the same rows as 0
  // to 5.
  ASSERT_EQ(passes.size(), 2 * expected.size());
  for (size_t p = 0; p < passes.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(passes[p].kind, expected[p % 6].first);
    EXPECT_EQ(passes[p].blocks, expected[p % 6].second);
    EXPECT_EQ(passes[p].state, rows[p % 6]);
  }
}

TEST_F(SceneFrame, TheLightSwingsWithTheClock) {
  SetupScene();
  struct TCase {
    uint32_t ticks;
    const char* x;
  };
  // The scene time is stored as a 32-bit float before the sine: 3.142 s
  // becomes 3.1419999599, whose sine times 5 is -0.0020365317 (the exact
  // 3.142 would give -0.0020366963).
  for (TCase c : {TCase{0, "0"}, TCase{1571, "5"}, TCase{4712, "-4.9999995"}, TCase{3142, "-0.0020365317"}}) {
    gTicks = c.ticks;
    recorder.Clear();
    RenderFrame();
    // Index 2 follows glClear and glLoadIdentity, which holds only because the recording was
    // cleared just before the frame.
    EXPECT_EQ(recorder.Calls[2], std::string("glLightfv(GL_LIGHT0, GL_POSITION, [") + c.x + ", -10, 1, 0])");
  }
}

TEST_F(SceneFrame, AModelWithFewerThanFourMeshesCastsTheShadowsItHas) {
  struct TCase {
    int meshes;
    size_t volumeBlocks;  // per stencil pass
  };
  // Each casting mesh sends two blocks, caps and sides. Three meshes give 4 rather than 6, since
  // the floor casts no volume.
  for (TCase c : {TCase{0, 0}, TCase{1, 2}, TCase{3, 4}}) {
    SCOPED_TRACE(c.meshes);
    ReleaseScene();
    // Cleared before SetupScene(), not after, so that the replay sees the set-up calls.
    recorder.Clear();
    SetupScene();
    BuildModel(c.meshes);
    RenderFrame();
    size_t incrementing = 0, decrementing = 0, overlay = 0;
    for (const TPass& pass : TStateTracker().Replay(recorder.Calls)) {
      // Blocks are summed by state, not by position, because a pass that draws nothing leaves no
      // entry: with 0 meshes the list has no volume passes.
      if (pass.state == kPass2a) incrementing += pass.blocks;
      if (pass.state == kPass2b) decrementing += pass.blocks;
      if (pass.state == kOverlay) overlay += pass.blocks;
    }
    EXPECT_EQ(incrementing, c.volumeBlocks);
    EXPECT_EQ(decrementing, c.volumeBlocks);
    // The overlay shows mesh 0 alone, so its count stays 2 for one mesh or three.
    EXPECT_EQ(overlay, c.meshes > 0 ? 2u : 0u);
  }
}

TEST_F(SceneFrame, TheHooksChangeNothing) {
  SetupScene();
  // Clearing after the set-up leaves only calls made by the hooks themselves, and there must be
  // none.
  recorder.Clear();
  SceneTimerHook();
  SceneKeysHook();
  SceneFrameHook1();
  SceneFrameHook2();
  EXPECT_TRUE(recorder.Calls.empty());
}
