/*
 * Lets a photo-library task fill its album field from a list instead of by typing. A tap on the
 * field's button pushes an empty chooser at once; a worker thread then asks for access, gathers
 * the titles and posts them back to the main loop. The field's descriptor travels as the chooser's
 * custom data, so the later selection knows which field to write.
 */
#include "tasks/media/KPAlbumChooser.h"

#include "engine/KPTask.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "photos/PhotoLibrary.h"
#include "runtime/Array.h"
#include "services/KPBundleImage.h"
#include "tasks/media/KPTask_ChooseMedia.h"
#include "ui/NavigationController.h"
#include "viewers/KPChooserView.h"
#include <algorithm>
#include <thread>

using namespace Orvex;

namespace {

constexpr const char* albumFieldName = "album";

} // namespace

std::vector<String> KPAlbumChooser::albumTitles(Albums albums)
{
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    std::vector<String> titles;
    for (auto& album : library.fetchAlbums())
        titles.push_back(album.title);
    if (albums == Albums::RegularAndSmart) {
        for (auto& album : library.smartAlbums())
            titles.push_back(album.title);
    }
    // Regular and smart albums are sorted as one list; equal titles are all kept.
    std::sort(titles.begin(), titles.end(), [](const String& a, const String& b) { return a < b; });
    return titles;
}

void KPAlbumChooser::listenToAlbumField()
{
    // This class isn't a KPTask itself, so the cast reaches the task side of the derived object.
    // If the task, descriptor or editor is absent, nothing is registered.
    auto* task = dynamic_cast<KPTask*>(this);
    auto descriptor = task ? task->propertyDescriptorByName(albumFieldName) : nullptr;
    if (auto editor = descriptor ? descriptor->propertyEditor() : nullptr)
        editor->addDelegate(this);
}

void KPAlbumChooser::propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& album, Object* editor)
{
    auto* screen = dynamic_cast<ViewController*>(editor);
    auto navigation = screen ? screen->navigationController() : nullptr;
    auto* task = dynamic_cast<KPTask*>(this);
    if (album.name() != albumFieldName || !navigation || !task)
        return;
    auto chooser = KPChooserView::newInstance();
    chooser->setTitle("Albums");
    chooser->setCustomData(Value(RefPtr<KPPropertyDescriptor>(&album)));
    chooser->setChooserViewDelegate(this);
    navigation->pushViewController(chooser, true);
    // The reference keeps the task alive through the delay and the thread, which may outlast the
    // form.
    RefPtr<KPTask> asking(task);
    // Read here on the calling thread, so the worker needs neither this object nor its virtual
    // method.
    Albums albums = offeredAlbums();
    RunLoop::main().postAfter(RunLoop::Seconds(0.5), [asking, chooser, albums] {
        std::thread([asking, chooser, albums] {
            bool granted = false;
            KPTask_ChooseMedia::requestPermissionsForTask(*asking, [&](bool answer) { granted = answer; });
            // A refusal leaves the chooser open with no items.
            if (!granted)
                return;
            auto titles = Array::create();
            for (const String& title : albumTitles(albums))
                titles->append(Value(title));
            // The chooser is interface, so it is filled on the main loop; the captured reference
            // keeps it valid even if the person has already gone back.
            RunLoop::main().post([chooser, titles] { chooser->setItems(titles); });
        }).detach();
    });
}

void KPAlbumChooser::itemSelected(const Value& item, KPChooserView& chooser)
{
    auto descriptor = chooser.customData().asRef<KPPropertyDescriptor>();
    if (!descriptor)
        return;
    // Going through the editor, not straight to the task, lets the form handle the change as an
    // edit.
    if (auto editor = descriptor->propertyEditor())
        editor->changePropertyValue(*descriptor, Value(item.description()));
    if (auto navigation = chooser.navigationController())
        navigation->popViewController(true);
}

RefPtr<Image> KPAlbumChooser::itemImage(const Value&, KPChooserView&)
{
    static const RefPtr<Image> image = KPBundleImage::named("wallpaper");
    return image;
}
