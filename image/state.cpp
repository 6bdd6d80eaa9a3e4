// The image layer's record.
#include "image/state.h"

#include <memory>

ImageState image_state;

void reset_image_state() {
    std::destroy_at(&image_state);
    std::construct_at(&image_state);
}
