// Whole-degree trigonometry, integer distances and the random generator:
// the values are exact, since repeatable landscapes depend on them.
#include <gtest/gtest.h>

#include <cmath>

#include "core/rng.h"
#include "core/settings.h"
#include "core/trig.h"
#include "support/harness.h"

TEST(Trig, SineOverEveryAngleMatchesRoundedTable) {
    for (int a = -720; a <= 720; ++a) {
        const double expected = std::round(1024.0 * std::sin(a * M_PI / 180.0));
        EXPECT_EQ(sin_deg(static_cast<int16_t>(a)), static_cast<int>(expected)) << a;
    }
}

TEST(Trig, NamedValues) {
    struct Case { int (*f)(int16_t); int16_t a; int want; };
    auto s = [](int16_t a) { return static_cast<int>(sin_deg(a)); };
    auto c = [](int16_t a) { return static_cast<int>(cos_deg(a)); };
    const Case cases[] = {{s, -90, -1024}, {s, 270, -1024}, {s, 360, 0}, {s, 181, -18},
                          {s, -181, 18},   {c, 0, 1024},    {c, 180, -1024}};
    for (const Case& k : cases) EXPECT_EQ(k.f(k.a), k.want) << k.a;
    // the cosine's addition wraps in 16 bits
    EXPECT_EQ(cos_deg(32767), sin_deg(-32679));
}

TEST(Trig, Distances) {
    EXPECT_EQ(dist2(3, 4), 5);
    EXPECT_EQ(dist2(0, 0), 0);
    EXPECT_EQ(dist2(-3, 4), 5);
    EXPECT_EQ(dist3(0, 0, 0), 0);
    EXPECT_EQ(dist3(2, 3, 6), 7);
    EXPECT_EQ(dist2(-32768, -32768), 46340);
    EXPECT_LE(dist3(-32768, -32768, -32768), 56756);
}

class Random : public Headless {};

TEST_F(Random, SequencesAfterSeeding) {
    struct Case { int32_t seed; int draws[8]; };
    const Case cases[] = {{0, {124, 80, 15, -43, 73, -9, 77, 111}},
                          {1, {127, 92, 0, -41, 86, -43, -78, -11}},
                          {12345, {43, -76, 111, 109, 11, -123, 32, -92}}};
    for (const Case& k : cases) {
        rng_seed(k.seed);
        for (int want : k.draws) EXPECT_EQ(rng_next(), want) << "seed " << k.seed;
    }
    // the start state is the state that seeding with 0 gives
    rng = RngState{};
    EXPECT_EQ(rng_next(), 124);
}

TEST_F(Random, DrawsTakenAheadAreTheGeneratorsOwnAndLeaveItAfterThem) {
    // A run taken, one taken from the same state again (kept, then
    // lengthened) and one from another state; each against rng_next.
    struct Case { int32_t seed; int skip; size_t count; };
    const Case cases[] = {{12345, 0, 10}, {12345, 0, 4}, {12345, 0, 300}, {12345, 5, 7}, {-77, 0, 1},
                          {0, 0, rng_take_most}};
    for (const Case& k : cases) {
        rng_seed(k.seed);
        for (int i = 0; i < k.skip; ++i) rng_next();
        RngState plain = rng;
        const int8_t* taken = rng_take(k.count);
        ASSERT_NE(taken, nullptr);
        const RngState after = rng;
        rng = plain;
        size_t differ = 0;
        for (size_t i = 0; i < k.count; ++i) differ += taken[i] != rng_next();
        EXPECT_EQ(differ, 0u) << k.seed << " " << k.count;
        EXPECT_EQ(after.rng_state, rng.rng_state) << k.seed << " " << k.count;
        EXPECT_EQ(after.rng_step, rng.rng_step);
    }
    // the jitters from taken draws are those of the generator
    settings.color_dither = 77;
    rng_seed(99);
    TakenDraws taken{rng_take(6)};
    rng_seed(99);
    EXPECT_EQ(taken.dither(300), jitter_dither(300));
    EXPECT_EQ(taken.rough(200), jitter_rough(200));
    EXPECT_EQ(rng_take(rng_take_most + 1), nullptr);
}

TEST_F(Random, StirringChangesOnlyTheStep) {
    rng_seed(7);
    rng_next();
    const uint32_t state = rng.rng_state;
    host_set_clock(1000);
    rng_stir_clock();
    EXPECT_EQ(rng.rng_state, state);
    // two presses in one tick still give different numbers: the state moved on
    host_set_clock(50);
    new_landscape_number();
    const int32_t first = settings.landscape_number;
    host_set_clock(50);
    new_landscape_number();
    EXPECT_NE(settings.landscape_number, first);
}

TEST_F(Random, JitterWrapsAndRoundsAsSpecified) {
    // Find a state whose product gives f = 128 (r1 * r2 in 6080..6143 after
    // the shift): seed and position are searched, then both operations are
    // checked on the same draws.
    bool found = false;
    for (int32_t seed = 0; seed < 20000 && !found; ++seed) {
        rng_seed(seed);
        rng_next();
        const int32_t r1 = rng_next(), r2 = rng_next();
        if (((r1 * r2) >> 6) + 32 != 128 || (r1 * r2) / 64 + 32 != 128) continue;
        found = true;
        rng_seed(seed);
        // f * a = 32768 wraps to -32768: the value turns negative
        EXPECT_LT(jitter_fractal(256), 0);
        rng_seed(seed);
        EXPECT_LT(jitter_dither(256), 0);
        rng_seed(seed);
        EXPECT_EQ(jitter_rough(256), 128 * 256 >> 6);
    }
    EXPECT_TRUE(found);
}

TEST_F(Random, FractalTruncatesWhereDitherFloors) {
    // -100 / 64 is -1 but -100 >> 6 is -2: search a product giving
    // f * a = -100 with a = 1 and compare the two at the same draws.
    settings.fractal_dimension = 32;  // (v * 32) / 32 = v
    settings.color_dither = 32;       // (v * 32) >> 5 = v
    bool found = false;
    for (int32_t seed = 0; seed < 200000 && !found; ++seed) {
        rng_seed(seed);
        rng_next();
        const int32_t r1 = rng_next(), r2 = rng_next();
        const int32_t fd = (r1 * r2) / 64 + 32, ff = ((r1 * r2) >> 6) + 32;
        if (fd != -100 || ff != -100) continue;
        found = true;
        rng_seed(seed);
        EXPECT_EQ(jitter_fractal(1), -1);
        rng_seed(seed);
        EXPECT_EQ(jitter_dither(1), -2);
    }
    EXPECT_TRUE(found);
}
