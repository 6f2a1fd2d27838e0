// The camera's vector arithmetic, its motion along the line of sight and its
// turns, checked without a display. Expected values are worked out here with
// plain floats and doubles, rounding to float exactly where the camera must.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "camera.h"

namespace {

// Narrowed to float before it reaches the camera. The float nearest a quarter turn lies slightly
// above it, so its cosine is about -4.4e-8 instead of 0, and the tests built on this constant
// compare with a tolerance.
constexpr double kPi = 3.14159265358979323846;

// ---- Independent arithmetic -------------------------------------------------

struct Floats {
  // A bare aggregate without operators, so expected values have to be worked out component by
  // component and cannot pass through the class they check.
  float x;
  float y;
  float z;
};

// Lets a CameraPoints stand on the expected side of expect_same_bits.
Floats floats_of(CameraPoints p) { return Floats{p.x, p.y, p.z}; }

// Rounds a double to float once, like a component store.
float to_float(double value) { return static_cast<float>(value); }

// Compares with == and no tolerance. Zeros of either sign count as equal, which the cross products
// need: (0, -3, 0) x (0, 5, 0) gives x = -3 * 0 - 0 * 5 = -0, and the table expects 0. A NaN fails
// even against NaN.
void expect_same_bits(Floats expected, CameraPoints actual) {
  EXPECT_EQ(expected.x, actual.x);
  EXPECT_EQ(expected.y, actual.y);
  EXPECT_EQ(expected.z, actual.z);
}

// The tolerance is absolute and applies to each component separately, not to the distance between
// the two points.
void expect_near(Floats expected, CameraPoints actual, double tolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Stays in double to the end, unlike Magnitude, so a measured length carries no float rounding of
// its own.
double length_of(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Widens before subtracting, so what it reports is the drift in the stored points and not the
// rounding of a float difference.
double line_of_sight_length(const Camera& camera) {
  return length_of(double(camera.View.x) - camera.Position.x,
                   double(camera.View.y) - camera.Position.y,
                   double(camera.View.z) - camera.Position.z);
}

// One forward or backward step: the product in double, the sum rounded once.
void step_along_line_of_sight(Floats& eye, Floats& centre, float speed) {
  // The differences are taken in float, like View - Position in the camera, and all three before
  // either point moves. Read after the eye had moved, they would shorten the step of the centre.
  const float vx = centre.x - eye.x;
  const float vy = centre.y - eye.y;
  const float vz = centre.z - eye.z;
  // The product of two floats fits in a double exactly, so nothing is lost before the sum. From
  // the start values at speed 0.01, eye.z becomes 50 + (-50 * 0.01) = 49.5.
  eye.x = to_float(double(vx) * double(speed) + double(eye.x));
  eye.y = to_float(double(vy) * double(speed) + double(eye.y));
  eye.z = to_float(double(vz) * double(speed) + double(eye.z));
  // The same product is added to both points, which keeps the line of sight unchanged except for
  // rounding.
  centre.x = to_float(double(vx) * double(speed) + double(centre.x));
  centre.y = to_float(double(vy) * double(speed) + double(centre.y));
  centre.z = to_float(double(vz) * double(speed) + double(centre.z));
}

// Adds three double terms into a float store one at a time.
float stored_sum(double first, double second, double third) {
  // Rounding after each addition can change the result: the terms 1e8, 1 and -1e8 give 0, because
  // 1e8 + 1 falls back to 1e8 in float, while a single rounding at the end would give 1.
  float store = to_float(first);
  store = to_float(double(store) + second);
  store = to_float(double(store) + third);
  return store;
}

// The point looked at after turning it about the eye: cos and sin rounded to
// float, k = 1 - c, every term in double with its factors left to right.
Floats turned_centre(Floats eye, Floats centre, float angle, float ax, float ay, float az) {
  const double vx = centre.x - eye.x;  // float differences, widened
  const double vy = centre.y - eye.y;
  const double vz = centre.z - eye.z;
  // The rounding of the cosine shows most at small angles. For 0.001 the stored cosine makes k
  // about 4.77e-7, where the unrounded one would make it 5.00e-7, so skipping it here would break
  // the exact comparisons.
  const double c = to_float(std::cos(double(angle)));
  const double s = to_float(std::sin(double(angle)));
  const double k = 1.0 - c;
  // Widening the axis first puts every product below in double, as in the camera, where the
  // leading double factor does the same.
  const double x = ax;
  const double y = ay;
  const double z = az;
  // Each component is one row of the rotation matrix times the line of sight. For the axis (0, 1,
  // 0) the rows reduce to c * vx + s * vz, vy and c * vz - s * vx, so a quarter turn takes (0, 0,
  // -50) to about (-50, 0, 0).
  const float nx = stored_sum(((k * x) * x + c) * vx, ((k * x) * y - z * s) * vy,
                              ((k * x) * z + y * s) * vz);
  const float ny = stored_sum(((k * x) * y + z * s) * vx, ((k * y) * y + c) * vy,
                              ((k * y) * z - x * s) * vz);
  const float nz = stored_sum(((k * x) * z - y * s) * vx, ((k * y) * z + x * s) * vy,
                              ((k * z) * z + c) * vz);
  // Adding the eye back is a float sum with a rounding of its own, matching Position + n.
  return Floats{eye.x + nx, eye.y + ny, eye.z + nz};
}

// ---- The shape of the vector type ---------------------------------------------

template <typename T, typename = void>
struct has_scalar_product : std::false_type {};
// Chosen only when the expression inside void_t compiles; otherwise substitution fails quietly and
// the false primary template remains. The traits below work the same way. This one tries vector *
// float, not float * vector.
template <typename T>
struct has_scalar_product<T, std::void_t<decltype(std::declval<T>() * 2.0f)>> : std::true_type {};

template <typename T, typename = void>
struct has_unary_minus : std::false_type {};
template <typename T>
struct has_unary_minus<T, std::void_t<decltype(-std::declval<T>())>> : std::true_type {};

template <typename T, typename = void>
struct has_compound_sum : std::false_type {};
// The left operand is an lvalue, so a free operator+= taking a non-const reference would be
// detected as well as a member.
template <typename T>
struct has_compound_sum<T, std::void_t<decltype(std::declval<T&>() += std::declval<T>())>>
    : std::true_type {};

template <typename T, typename = void>
struct has_equality : std::false_type {};
template <typename T>
struct has_equality<T, std::void_t<decltype(std::declval<T>() == std::declval<T>())>>
    : std::true_type {};

static_assert(!std::is_polymorphic_v<CameraPoints>);
// Standard layout is also what makes the offsetof checks below well defined.
static_assert(std::is_standard_layout_v<CameraPoints>);
// Rules out padding and hidden members: the three floats lie side by side and can be read as an
// array of three.
static_assert(sizeof(CameraPoints) == 3 * sizeof(float));
static_assert(offsetof(CameraPoints, x) == 0 && offsetof(CameraPoints, y) == sizeof(float) &&
              offsetof(CameraPoints, z) == 2 * sizeof(float));
// The assignment hands back a value, not a reference to the target.
static_assert(std::is_same_v<decltype(std::declval<CameraPoints&>() = std::declval<CameraPoints>()),
                             CameraPoints>);
// These four pin down operators the type does not have. Adding one to camera.h stops this file
// from compiling, so such a change has to be made in both places.
static_assert(!has_scalar_product<CameraPoints>::value);
static_assert(!has_unary_minus<CameraPoints>::value);
static_assert(!has_compound_sum<CameraPoints>::value);
static_assert(!has_equality<CameraPoints>::value);

static_assert(!std::is_polymorphic_v<Camera>);
static_assert(std::is_standard_layout_v<Camera>);
// Only the order of the three vectors is fixed here, not their exact offsets.
static_assert(offsetof(Camera, Position) < offsetof(Camera, View) &&
              offsetof(Camera, View) < offsetof(Camera, Up_Vector));

// ---- CameraPoints -------------------------------------------------------------

TEST(CameraPoints, ConstructorStoresComponentsUnchanged) {
  const CameraPoints eye(0.0f, 3.0f, 50.0f);
  EXPECT_EQ(0.0f, eye.x);
  EXPECT_EQ(3.0f, eye.y);
  EXPECT_EQ(50.0f, eye.z);

  // Values with no short decimal form are kept to the last bit.
  const CameraPoints odd(0.1f, -1e-30f, 3.4e38f);
  EXPECT_EQ(0.1f, odd.x);
  EXPECT_EQ(-1e-30f, odd.y);
  // Close to the largest finite float, about 3.4028e38, so even a small scaling on the way in
  // could overflow.
  EXPECT_EQ(3.4e38f, odd.z);
}

TEST(CameraPoints, AssignmentReturnsCopyOfNewValue) {
  CameraPoints target(1.0f, 2.0f, 3.0f);
  const CameraPoints source(4.5f, -6.0f, 0.1f);
  CameraPoints returned = (target = source);
  expect_same_bits(Floats{4.5f, -6.0f, 0.1f}, target);
  expect_same_bits(Floats{4.5f, -6.0f, 0.1f}, returned);

  // Overwrites the target to show that later changes reach neither the result nor the source. The
  // return type itself is held by the static_assert above.
  target.x = 100.0f;
  target.y = 200.0f;
  target.z = 300.0f;
  expect_same_bits(Floats{4.5f, -6.0f, 0.1f}, returned);
  expect_same_bits(Floats{4.5f, -6.0f, 0.1f}, source);
}

TEST(CameraPoints, ComponentWiseOperations) {
  const CameraPoints eye(0.0f, 3.0f, 50.0f);
  const CameraPoints centre(2.0f, 4.0f, 0.0f);
  expect_same_bits(Floats{2.0f, 1.0f, -50.0f}, centre - eye);
  expect_same_bits(Floats{2.0f, 4.0f, 0.0f}, eye + CameraPoints(2.0f, 1.0f, -50.0f));
  expect_same_bits(Floats{1.5f, 0.0f, 2.0f}, CameraPoints(3.0f, 0.0f, 4.0f) / 2.0f);

  // Each component rounded to float on its own.
  const CameraPoints a(0.1f, 1e8f, -7.3f);
  // Floats near 1e8 are 8 apart, so both 1e8 - 1 and 1e8 + 1 round back to 1e8, and the y
  // component shows the rounding plainly.
  const CameraPoints b(0.2f, 1.0f, 2.9f);
  // A single float sum, difference or quotient equals the double result rounded to float, because
  // double has more than twice the precision. That allows exact comparison here.
  expect_same_bits(Floats{to_float(double(0.1f) - double(0.2f)), to_float(1e8 - 1.0),
                          to_float(double(-7.3f) - double(2.9f))},
                   a - b);
  expect_same_bits(Floats{to_float(double(0.1f) + double(0.2f)), to_float(1e8 + 1.0),
                          to_float(double(-7.3f) + double(2.9f))},
                   a + b);
  expect_same_bits(Floats{to_float(double(0.1f) / 3.0), to_float(1e8 / 3.0), to_float(double(-7.3f) / 3.0)},
                   a / 3.0f);
}

TEST(CameraPoints, OperationsLeaveOperandsUnchanged) {
  const CameraPoints a(1.1f, 1.2f, 1.3f);
  const CameraPoints b(1.3f, 1.4f, 1.5f);
  CameraPoints left = a;
  CameraPoints right = b;
  (void)(left - right);
  (void)(left + right);
  (void)(left / 7.0f);
  (void)left.Cross(right);
  (void)left.Magnitude(right);
  (void)left.Normalize(right);
  // Compared with a and b, which were never operands themselves, so a write to either side would
  // show.
  expect_same_bits(floats_of(a), left);
  expect_same_bits(floats_of(b), right);
}

TEST(CameraPoints, CrossIsRightHandedWithCallerOnTheLeft) {
  struct Case {
    const char* name;
    Floats left;
    Floats right;
    Floats expected;
  };
  // In the last row x = 1 * 0 - (-50) * 1 = 50 and z = 2 * 1 - 1 * 0 = 2. This is the horizontal
  // axis mouse look pitches about at the start.
  const Case cases[] = {
      {"x cross y", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"y cross x", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {"y cross z", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"z cross x", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"parallel", {2, 0, 0}, {1, 0, 0}, {0, 0, 0}},
      {"opposite", {0, -3, 0}, {0, 5, 0}, {0, 0, 0}},
      {"start line of sight with up", {2, 1, -50}, {0, 1, 0}, {50, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CameraPoints left(c.left.x, c.left.y, c.left.z);
    const CameraPoints right(c.right.x, c.right.y, c.right.z);
    const CameraPoints product = left.Cross(right);
    expect_same_bits(c.expected, product);
  }
}

TEST(CameraPoints, CrossRoundsOnceAfterTheDifference) {
  // Nearly parallel operands: the products cancel, so float products would
  // lose the last bits (all-float gives (-0.0199998617, 0.0399997234,
  // -0.0200001001) for the first case).
  const Floats pairs[][2] = {
      {{1.1f, 1.2f, 1.3f}, {1.3f, 1.4f, 1.5f}},
      {{0.1f, 0.7f, 1.3f}, {0.3f, 0.9f, 1.1f}},
      {{3.3f, 1.7f, 2.9f}, {1.9f, 0.7f, 2.1f}},
      {{2.0f, 1.0f, -50.0f}, {0.0f, 1.0f, 0.0f}},
  };
  int index = 0;
  for (const auto& pair : pairs) {
    SCOPED_TRACE(index++);
    const Floats a = pair[0];
    const Floats b = pair[1];
    // Each product needs at most 48 bits and a double holds 53, so both are exact and the
    // cancellation costs no digits before the result is stored.
    const Floats expected{to_float(double(a.y) * b.z - double(a.z) * b.y),
                          to_float(double(a.z) * b.x - double(a.x) * b.z),
                          to_float(double(a.x) * b.y - double(a.y) * b.x)};
    expect_same_bits(expected, CameraPoints(a.x, a.y, a.z).Cross(CameraPoints(b.x, b.y, b.z)));
  }
}

TEST(CameraPoints, MagnitudeIsTheLengthRoundedOnce) {
  struct Case {
    const char* name;
    Floats v;
    float expected;
  };
  const Case cases[] = {
      {"3 0 4", {3, 0, 4}, 5.0f},
      {"1 2 2", {1, 2, 2}, 3.0f},
      {"negative 2 -1 -2", {2, -1, -2}, 3.0f},
      {"zero", {0, 0, 0}, 0.0f},
      {"start line of sight", {2, 1, -50}, to_float(std::sqrt(2505.0))},
      // A float sum of float squares gives 0.374165773 here, not 0.374165744.
      {"tenths", {0.1f, 0.2f, 0.3f},
       to_float(std::sqrt(double(0.1f) * 0.1f + double(0.2f) * 0.2f + double(0.3f) * 0.3f))},
      // And 3.29545116 here, not 3.2954514.
      {"mixed", {0.7f, 1.9f, 2.6f},
       to_float(std::sqrt(double(0.7f) * 0.7f + double(1.9f) * 1.9f + double(2.6f) * 2.6f))},
  };
  // Its own length is about 13.9, which matches no row, so a Magnitude that read its object would
  // fail throughout.
  const CameraPoints unrelated(9.0f, -8.0f, 7.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, unrelated.Magnitude(CameraPoints(c.v.x, c.v.y, c.v.z)));
  }
}

TEST(CameraPoints, NormalizeDividesByTheFloatMagnitude) {
  // A zero vector as the caller: a Normalize that used its own object's length would divide by
  // zero and fail every check below.
  const CameraPoints any(0.0f, 0.0f, 0.0f);
  expect_same_bits(Floats{0.6f, 0.0f, 0.8f}, any.Normalize(CameraPoints(3.0f, 0.0f, 4.0f)));
  expect_same_bits(Floats{0.0f, -1.0f, 0.0f}, any.Normalize(CameraPoints(0.0f, -2.5f, 0.0f)));

  // Dividing by the unrounded double length would change a component of
  // each of these.
  const Floats inputs[] = {{1.1f, 2.3f, 3.7f}, {3.1f, 4.1f, 5.9f}, {50.0f, 0.0f, 2.0f}, {2.0f, 1.0f, -50.0f}};
  for (const Floats& v : inputs) {
    SCOPED_TRACE(testing::Message() << v.x << " " << v.y << " " << v.z);
    const float m = to_float(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    const Floats expected{v.x / m, v.y / m, v.z / m};
    const CameraPoints unit = any.Normalize(CameraPoints(v.x, v.y, v.z));
    expect_same_bits(expected, unit);
    // Rotate_View requires an axis of unit length, so the float result must also be close enough
    // to 1 to serve as one.
    EXPECT_NEAR(1.0, length_of(unit.x, unit.y, unit.z), 1e-6);
  }
}

TEST(CameraPoints, MagnitudeAndNormalizeIgnoreTheObjectTheyAreCalledOn) {
  const CameraPoints v(1.1f, 2.3f, 3.7f);
  // Zero, very large and very small callers, and one equal to the argument, so that any influence
  // of the object would show in at least one row.
  const Floats callers[] = {{0, 0, 0}, {1e30f, -1e30f, 5}, {1.1f, 2.3f, 3.7f}, {-4, 0.25f, 1e-20f}};
  // The reference comes from the class itself, so this test shows only that the caller does not
  // matter; the correct values are checked in the tests above.
  const float reference_length = v.Magnitude(v);
  const CameraPoints reference_unit = v.Normalize(v);
  for (const Floats& f : callers) {
    SCOPED_TRACE(testing::Message() << f.x << " " << f.y << " " << f.z);
    CameraPoints caller(f.x, f.y, f.z);
    EXPECT_EQ(reference_length, caller.Magnitude(v));
    expect_same_bits(floats_of(reference_unit), caller.Normalize(v));
    expect_same_bits(f, caller);
  }
}

TEST(CameraPoints, NormalizeOnItselfAssignedBack) {
  // The pitch axis is made this way: a vector normalised by itself.
  CameraPoints axis = CameraPoints(2.0f, 1.0f, -50.0f).Cross(CameraPoints(0.0f, 1.0f, 0.0f));
  // Object, argument and target may be the same vector because the argument is passed by value and
  // the result is a new one.
  axis = axis.Normalize(axis);
  // 50 * 50 + 2 * 2 = 2504, the squared length of the cross product (50, 0, 2).
  const float m = to_float(std::sqrt(2504.0));
  expect_same_bits(Floats{50.0f / m, 0.0f, 2.0f / m}, axis);
}

// ---- Camera -------------------------------------------------------------------

Camera start_values() {
  // The line of sight is (2, 1, -50) with squared length 4 + 1 + 2500 = 2505, the number the
  // length checks below are built on.
  return Camera(CameraPoints(0.0f, 3.0f, 50.0f), CameraPoints(2.0f, 4.0f, 0.0f),
                CameraPoints(0.0f, 1.0f, 0.0f));
}

TEST(Camera, ConstructorTakesPositionViewUpInOrder) {
  const Camera camera(CameraPoints(1.5f, -2.0f, 0.1f), CameraPoints(7.0f, 8.0f, 9.0f),
                      CameraPoints(0.0f, 2.0f, 0.0f));
  expect_same_bits(Floats{1.5f, -2.0f, 0.1f}, camera.Position);
  expect_same_bits(Floats{7.0f, 8.0f, 9.0f}, camera.View);
  // Not normalised.
  expect_same_bits(Floats{0.0f, 2.0f, 0.0f}, camera.Up_Vector);
}

TEST(MoveCamera, HundredForwardStepsCoverTheLineOfSight) {
  Camera camera = start_values();
  const double expected_step = double(0.01f) * std::sqrt(2505.0);
  for (int step = 0; step < 100; ++step) {
    SCOPED_TRACE(step);
    // Copied before the step, since Move_Camera overwrites Position in place.
    const CameraPoints before = camera.Position;
    camera.Move_Camera(0.01f);
    const double moved = length_of(double(camera.Position.x) - before.x,
                                   double(camera.Position.y) - before.y,
                                   double(camera.Position.z) - before.z);
    // One step is 0.01 * 50.05, about 0.5005, and stays that long because the point looked at
    // moves too. If only the eye moved, each step would be shorter than the last.
    ASSERT_NEAR(expected_step, moved, 2e-5);
    ASSERT_NEAR(std::sqrt(2505.0), line_of_sight_length(camera), 1e-4);
  }
  // A hundred hundredths make one full line of sight, so the eye ends at the old point looked at,
  // and that point lies one line of sight further on.
  expect_near(Floats{2.0f, 4.0f, 0.0f}, camera.Position, 1e-3);
  expect_near(Floats{4.0f, 5.0f, -50.0f}, camera.View, 1e-3);
  expect_same_bits(Floats{0.0f, 1.0f, 0.0f}, camera.Up_Vector);
}

TEST(MoveCamera, BackwardStepMovesAwayFromThePointLookedAt) {
  Camera camera = start_values();
  camera.Move_Camera(-0.01f);
  // The step is -0.01 * (2, 1, -50) = (-0.02, -0.01, 0.5), added to both points.
  expect_near(Floats{-0.02f, 2.99f, 50.5f}, camera.Position, 1e-5);
  expect_near(Floats{1.98f, 3.99f, 0.5f}, camera.View, 1e-5);
}

TEST(MoveCamera, EachSumIsRoundedOnceFromTheDoubleProduct) {
  struct Case {
    const char* name;
    Floats eye;
    Floats centre;
    float speed;
  };
  const Case cases[] = {
      {"start, forward", {0, 3, 50}, {2, 4, 0}, 0.01f},
      {"start, backward", {0, 3, 50}, {2, 4, 0}, -0.01f},
      {"odd values", {0.3f, -7.1f, 12.9f}, {-3.7f, 0.45f, 1.1f}, 0.01f},
      {"odd values, backward", {0.3f, -7.1f, 12.9f}, {-3.7f, 0.45f, 1.1f}, -0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera(CameraPoints(c.eye.x, c.eye.y, c.eye.z), CameraPoints(c.centre.x, c.centre.y, c.centre.z),
                  CameraPoints(0.0f, 1.0f, 0.0f));
    Floats eye = c.eye;
    Floats centre = c.centre;
    // Many steps, so the rounding of every sum along the way shows.
    for (int step = 0; step < 200; ++step) {
      SCOPED_TRACE(step);
      camera.Move_Camera(c.speed);
      // Both sides continue from their own previous result, so a difference in one rounding is
      // carried into the following steps.
      step_along_line_of_sight(eye, centre, c.speed);
      ASSERT_EQ(eye.x, camera.Position.x);
      ASSERT_EQ(eye.y, camera.Position.y);
      ASSERT_EQ(eye.z, camera.Position.z);
      ASSERT_EQ(centre.x, camera.View.x);
      ASSERT_EQ(centre.y, camera.View.y);
      ASSERT_EQ(centre.z, camera.View.z);
    }
  }
}

TEST(MoveCamera, BackwardThenForwardReturnsToTheStart) {
  Camera camera = start_values();
  for (int frame = 0; frame < 50; ++frame) {
    camera.Move_Camera(-0.01f);
    camera.Move_Camera(0.01f);
  }
  // Near, not equal: every sum is rounded, so a step back and a step forward need not cancel to
  // the last bit.
  expect_near(Floats{0.0f, 3.0f, 50.0f}, camera.Position, 1e-4);
  expect_near(Floats{2.0f, 4.0f, 0.0f}, camera.View, 1e-4);
}

TEST(RotateView, QuarterTurnsFollowTheRightHandRule) {
  const float quarter = to_float(kPi / 2.0);
  struct Case {
    const char* name;
    Floats line_of_sight;
    Floats axis;
    float angle;
    Floats expected;
  };
  const Case cases[] = {
      {"about up, ahead turns left", {0, 0, -1}, {0, 1, 0}, quarter, {-1, 0, 0}},
      {"about up, backwards", {0, 0, -1}, {0, 1, 0}, -quarter, {1, 0, 0}},
      {"about x, ahead turns up", {0, 0, -1}, {1, 0, 0}, quarter, {0, 1, 0}},
      {"about z, x to y", {1, 0, 0}, {0, 0, 1}, quarter, {0, 1, 0}},
      {"long line of sight", {0, 0, -50}, {0, 1, 0}, quarter, {-50, 0, 0}},
      {"half turn", {2, 1, -50}, {0, 1, 0}, to_float(kPi), {-2, 1, 50}},
  };
  // Away from the origin, to tell a turn about the eye from one about the origin. In the first row
  // the view (1.5, 2, -4) must go to (0.5, 2, -3); about the origin it would land at (-4, 2,
  // -1.5).
  const Floats eye{1.5f, 2.0f, -3.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera(CameraPoints(eye.x, eye.y, eye.z),
                  CameraPoints(eye.x + c.line_of_sight.x, eye.y + c.line_of_sight.y, eye.z + c.line_of_sight.z),
                  CameraPoints(0.0f, 1.0f, 0.0f));
    camera.Rotate_View(c.angle, c.axis.x, c.axis.y, c.axis.z);
    expect_same_bits(eye, camera.Position);
    // The inexact quarter turn leaves about 50 * 4.4e-8 = 2.2e-6 on the long line of sight, well
    // inside the tolerance.
    expect_near(Floats{eye.x + c.expected.x, eye.y + c.expected.y, eye.z + c.expected.z}, camera.View, 2e-5);
  }
}

TEST(RotateView, RoundsTermByTermIntoEachComponent) {
  const float m = to_float(std::sqrt(2504.0));
  const Floats pitch_axis{50.0f / m, 0.0f, 2.0f / m};
  // A unit vector, as 4/9 + 4/9 + 1/9 = 1, with no zero component, so every product in the matrix
  // contributes.
  const Floats oblique_axis{2.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f};
  const Floats axes[] = {{0, 1, 0}, {1, 0, 0}, pitch_axis, oblique_axis, {0.6f, 0.0f, -0.8f}};
  // Mouse look turns by a thousandth of a radian per pixel, so 0.001 is one pixel, and 0.4 and 0.3
  // are the distances from the window centre to its left and top edges. The larger angles go
  // beyond that, as Rotate_View sets no bound.
  const float angles[] = {0.001f, -0.001f, 0.1f, -0.4f, 0.3f, 1.3f, 3.0f, -2.2f};
  struct Start {
    Floats eye;
    Floats centre;
  };
  const Start starts[] = {
      {{0, 3, 50}, {2, 4, 0}},
      {{1.5f, -2.25f, 7.75f}, {-3.1f, 0.4f, 2.2f}},
      {{-0.7f, 12.3f, 0.01f}, {5.9f, -4.4f, 33.3f}},
  };
  for (const Start& start : starts) {
    for (const Floats& axis : axes) {
      for (float angle : angles) {
        SCOPED_TRACE(testing::Message() << "eye " << start.eye.x << "," << start.eye.y << "," << start.eye.z
                                        << " axis " << axis.x << "," << axis.y << "," << axis.z << " angle "
                                        << angle);
        Camera camera(CameraPoints(start.eye.x, start.eye.y, start.eye.z),
                      CameraPoints(start.centre.x, start.centre.y, start.centre.z), CameraPoints(0.0f, 1.0f, 0.0f));
        camera.Rotate_View(angle, axis.x, axis.y, axis.z);
        // Exact equality ties Rotate_View to this order of operations; regrouping its factors or
        // sums, though equal on paper, can fail here.
        expect_same_bits(turned_centre(start.eye, start.centre, angle, axis.x, axis.y, axis.z), camera.View);
        expect_same_bits(start.eye, camera.Position);
        expect_same_bits(Floats{0.0f, 1.0f, 0.0f}, camera.Up_Vector);
      }
    }
  }
}

TEST(RotateView, ChainedTurnsMatchTheIndependentOnes) {
  // Feeding each result into the next turn lets rounding differences grow.
  Camera camera = start_values();
  Floats eye{0.0f, 3.0f, 50.0f};
  Floats centre{2.0f, 4.0f, 0.0f};
  for (int turn = 0; turn < 500; ++turn) {
    SCOPED_TRACE(turn);
    // Unequal turns in both directions, so the view moves on instead of repeating: 250 * (0.0137 -
    // 0.0071) = 1.65 radians in all.
    const float angle = (turn % 2 == 0) ? 0.0137f : -0.0071f;
    camera.Rotate_View(angle, 0.0f, 1.0f, 0.0f);
    // The eye is passed unchanged each time because a turn leaves Position alone.
    centre = turned_centre(eye, centre, angle, 0.0f, 1.0f, 0.0f);
    ASSERT_EQ(centre.x, camera.View.x);
    ASSERT_EQ(centre.y, camera.View.y);
    ASSERT_EQ(centre.z, camera.View.z);
  }
}

TEST(RotateView, KeepsTheLineOfSightLengthOverManyTurns) {
  Camera camera = start_values();
  const double start_length = std::sqrt(2505.0);
  constexpr int kFrames = 2000;
  for (int turn = 0; turn < kFrames; ++turn) {
    // Alternating yaw and a pitch about the current horizontal axis, the way
    // mouse look turns, with a step forward now and then.
    camera.Rotate_View(0.05f, 0.0f, 1.0f, 0.0f);
    // Worked out again after the yaw, which has just turned the horizontal axis along with the
    // view.
    CameraPoints axis = camera.View - camera.Position;
    axis = axis.Cross(camera.Up_Vector);
    // Without this the axis would be nearly as long as the line of sight, and the matrix would
    // stretch the view instead of only turning it.
    axis = axis.Normalize(axis);
    // Twenty frames up and twenty down swing the view by about 20 * 0.03 = 0.6 radians, far from
    // straight up, where the cross product would vanish and leave no axis.
    camera.Rotate_View((turn % 40 < 20) ? 0.03f : -0.03f, axis.x, axis.y, axis.z);
    if (turn % 100 == 0) camera.Move_Camera(0.01f);
  }
  // Rounding may drift the length by at most about one float step of it per
  // turn (two turns per frame); a turn that is not a rotation would change it
  // by far more.
  const double drift_bound = 2 * kFrames * start_length * std::ldexp(1.0, -23);
  // The bound comes to 4000 * 50.05 / 2^23, about 0.024 on a length of about 50.
  EXPECT_NEAR(start_length, line_of_sight_length(camera), drift_bound);
  expect_same_bits(Floats{0.0f, 1.0f, 0.0f}, camera.Up_Vector);
}

}  // namespace
