#pragma once
// What the device list and the monitor need of each backend.
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/v4l2_seam.h"

namespace camera::detail {

// V4L2: capture nodes through the seam; false when udev could not be asked.
bool V4l2Devices(V4l2Seam& seam, std::vector<DeviceInfo>& out);
std::wstring V4l2DisplayName(const UdevVideoNode& node);
std::unique_ptr<CameraDevice> OpenV4l2Device(const DeviceInfo& info);
std::unique_ptr<CameraChip> OpenV4l2Chip(const DeviceInfo& info);

// The image-file camera, when its folder exists.
std::optional<DeviceInfo> FileCameraDevice();
std::unique_ptr<CameraDevice> OpenFileCamera(const DeviceInfo& info);
std::unique_ptr<CameraChip> OpenFileChip(const DeviceInfo& info);

// Open devices, so that the monitor can mark a removed one lost.
void TrackDevice(CameraDevice* device);
void UntrackDevice(CameraDevice* device);

}  // namespace camera::detail
