// The five scenes of the show. Each runs its own frame loop to its end (or until
// Space) and leaves the shared objects for the next.
#pragma once

// Words of the word list written at random places and sizes (1001 frames).
void SceneWords();
void SceneWordsDraw();

// 128 drifting, spinning wire shapes that light up while they touch (1501 frames).
void SceneObjects();
void SceneObjectsSetup();
void SceneObjectsMove();
void SceneObjectsCollide();
void SceneObjectsDraw();

// Sixteen rows of scroll text over swaying raster bars (1000 frames).
void SceneScrollers();
void SceneScrollersSetup();
void SceneScrollersRaster();

// Eight layers of falling star streaks with a flickering shape (1000 frames).
void SceneStars();
void SceneStarsSetup();
void SceneStarsShape();

// Five to seven sine curves, as lines or spokes (1000 frames).
void SceneCurves();
void SceneCurvesSetup();
