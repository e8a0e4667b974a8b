// The five scenes of the show. Each runs its frame loop to its end (or until Space)
// through the one runner of scenes.cpp, and leaves the shared objects for the next;
// the scene files hold each scene's set-up and drawing.
#pragma once

#include <cstdint>

struct OBJ2D;

// Words of the word list written at random places and sizes (1001 frames).
void SceneWords();
void SceneWordsDraw();

// 128 drifting, spinning wire shapes that light up while they touch (1501 frames).
void SceneObjects();
void SceneObjectsSetup();
void SceneObjectsMove();
void SceneObjectsCollide();
void SceneObjectsDraw();
// Drawn copy index (0 to 127) as the last move and collision left it, or null.
const OBJ2D* SceneObjectsCopy(int32_t index);

// Sixteen rows of scroll text over swaying raster bars (1000 frames).
void SceneScrollers();
void SceneScrollersSetup();
void SceneScrollersRaster();
// One frame of the text rows: draws the rows that can be seen, moves all sixteen.
void SceneScrollersDraw();

// Eight layers of falling star streaks with a flickering shape (1000 frames).
void SceneStars();
void SceneStarsSetup();
void SceneStarsShape();
// One frame of the star fields: each moves, then is drawn.
void SceneStarsDraw();

// Five to seven sine curves, as lines or spokes (1000 frames).
void SceneCurves();
void SceneCurvesSetup();
// One frame of the curves: each is updated, then drawn as a line or as spokes.
void SceneCurvesDraw();
