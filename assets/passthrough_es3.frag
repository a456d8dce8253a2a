#version 300 es

// WebGL 2 text of passthrough.frag: the same formula, in GLSL ES 3.00. Full
// precision everywhere, so the numbers match the desktop's.
precision highp float;
precision highp int;

// Copies the picture unchanged: the post-process effect switched off.

in vec2 fragTexCoord;
out vec4 fragColor;

uniform highp sampler2D texture0;
uniform vec4 colDiffuse;

void main()
{
    fragColor = texture(texture0, fragTexCoord);
}
