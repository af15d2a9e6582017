/*
 * Prepares the image readers, builds the application, then runs the program.
 */
#include "platform/base/application.h"
#include "platform/imaging/codecs/fichiersimage.h"
#include "shell/application.h"

int main(int argc, char** argv)
{
    kal::image::preparerLecteurs();
    kal::Application app(argc, argv);
    return kal::executerProgramme();
}
