// The two information screens of the "Project" menu, on the large panel;
// each closes when its "  OK  " button is pressed.
#pragma once

constexpr int comment_line_cells = 44;

void about_program();    // "About Zelta": name, version, a short description
// What "About DEM" shows, each text to its first 44 characters: the file's
// path, where an imported landscape came from and its ground (both empty
// for other landscapes), the landscape's name, and its comment (on two lines).
struct AboutLandscape {
    const char* file_name;
    const char* origin;
    const char* ground;
    const char* landscape_name;
    const char* comment;
};
void about_landscape(const AboutLandscape& about);

// The comment of "About DEM" cut into at most two lines of at most 44
// characters, broken before the last space that allows it. Returns the
// number of lines (0 for an empty comment).
int wrap_comment(const char* comment, char lines[2][comment_line_cells + 1]);
