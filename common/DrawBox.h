// An axis-aligned box of full sizes width x height x depth centred on the
// current origin: six quads with face normals, and texture coordinates that
// lay the bound texture once over each face while useTextures is set.
#pragma once

void drawBox(float width, float height, float depth);
