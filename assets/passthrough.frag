#version 330

// Copies the picture unchanged: the post-process effect switched off.

in vec2 fragTexCoord;
out vec4 fragColor;

uniform sampler2D texture0;
uniform vec4 colDiffuse;

void main()
{
    fragColor = texture(texture0, fragTexCoord);
}
