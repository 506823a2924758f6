/*
 * Frees the strings the definitions own with CoTaskMemFree, so these must be allocated as task
 * memory; the attached pictures, fonts and sounds are only pointed at and are not released here.
 */
#include "Lumaro/ui/skin/ThemeDefinitions.h"

#include "platform/com/TaskMem.h"

ThemeFont::~ThemeFont()
{
    CoTaskMemFree(name);
}

ThemeSound::~ThemeSound()
{
    CoTaskMemFree(name);
    CoTaskMemFree(file);
}

ImageFrame::~ImageFrame()
{
    CoTaskMemFree(imagePath);
}

ImageDefinition::~ImageDefinition()
{
    CoTaskMemFree(name);
    CoTaskMemFree(imagePath);
}

ImageFrame* ImageDefinition::AddFrame()
{
    auto frame = std::make_unique<ImageFrame>();
    frame->width = designSize[0];
    frame->height = designSize[1];
    frames.push_back(std::move(frame));
    return frames.back().get();
}
