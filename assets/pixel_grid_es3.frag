#version 300 es

// WebGL 2 text of pixel_grid.frag: the same formula, in GLSL ES 3.00. Full
// precision everywhere, so the numbers match the desktop's.
precision highp float;
precision highp int;

// Gives the picture a faint pixel grid and a soft glow. Every fourth row and
// column of the window is dark in the centre sample, which outlines each
// 4 x 4 block that one world pixel covers at zoom 4; twelve samples along the
// four diagonals, at half-pixel steps, spread light into the neighbours.

in vec2 fragTexCoord;
out vec4 fragColor;

uniform highp sampler2D texture0;
uniform vec4 colDiffuse;

// Fixed, whatever the window's actual size.
const vec2 resolution = vec2(1280.0, 720.0);
const float passes = 4.0;

void main()
{
    vec2 uv = fragTexCoord;
    vec2 pixel = vec2(1.0) / resolution;

    vec4 colour = texture(texture0, uv);

    float v = (int(uv.y * resolution.y) % 4 != 0) ? 1.0 : 0.0;
    float h = (int(uv.x * resolution.x) % 4 != 0) ? 1.0 : 0.0;
    colour.rgb *= v * h;

    for (int i = 1; i <= 3; i++)
    {
        float d = 0.5 * float(i);
        colour += texture(texture0, uv + d * vec2(-pixel.x, -pixel.y));
        colour += texture(texture0, uv + d * vec2(pixel.x, -pixel.y));
        colour += texture(texture0, uv + d * vec2(-pixel.x, pixel.y));
        colour += texture(texture0, uv + d * vec2(pixel.x, pixel.y));
    }

    fragColor = colour / (passes * 3.1415);
}
