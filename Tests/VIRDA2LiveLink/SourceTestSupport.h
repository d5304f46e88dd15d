/*
 * Shared helpers for the live source tests build encoder JSON datagrams, send them from real UDP
 * sockets, record what a Live Link client is told, and step the game-thread queue the source posts
 * to. A test typically makes a source, hands a FRecordingClient's Client to it through
 * ReceiveClient, sends with FSender to the source's endpoint, then calls PumpUntil so queued
 * game-thread work runs and the recorder's Pushes fill up. DrainGameThread clears leftover tasks
 * before and after a case, and WaitUntil polls without running any tasks.
 */
#pragma once
// Real sockets on 127.0.0.1, a recording Live Link client, and a game thread the test drives.

#include "Receiving/VIRDA2LiveLinkSource.h"

#include "StandIn/HostLiveLinkClient.h"
#include "Common/UdpSocketBuilder.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "StandIn/SocketExtras.h"
#include "StandIn/GameThreadQueue.h"
#include "StandIn/TextConversion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace SourceTest
{
	using namespace std::chrono_literals;

	inline std::string EncoderDatagram(const std::string& Camera, int FocalLength)
	{
		// Only Camera and FocalLength vary and every other encoder field is fixed, so
		// EncoderDatagram("A", 35) yields a frame the recorder logs as "F:A Encoders:35".
		return R"({"encoder_data":{"cameraName":")" + Camera + R"(","focalLengthMapped":)" + std::to_string(FocalLength)
			+ R"(,"irisMapped":2.8,"focusMapped":120,"frameRate":25,"timecode":"10:00:00:00"}})";
	}

	// Runs game-thread tasks until Done answers true; false when the generous limit passed first.
	inline bool PumpUntil(const std::function<bool()>& Done, std::chrono::seconds Limit = 20s)
	{
		const auto Start = std::chrono::steady_clock::now();
		while (!Done())
		{
			if (std::chrono::steady_clock::now() - Start > Limit) { return false; }
			// Each pass runs queued tasks for up to 5 ms, so Done, which reads state those tasks
			// change, is rechecked between passes.
			FGameThread::Get().RunPending(5ms);
		}
		return true;
	}

	inline void DrainGameThread()
	{
		// Repeats until a pass with no wait runs nothing, so tasks that queue further tasks are
		// drained as well.
		while (FGameThread::Get().RunPending(0ms) > 0) {}
	}

	// Waits (without running game-thread tasks) until Done answers true.
	inline bool WaitUntil(const std::function<bool()>& Done, std::chrono::seconds Limit = 20s)
	{
		const auto Start = std::chrono::steady_clock::now();
		while (!Done())
		{
			if (std::chrono::steady_clock::now() - Start > Limit) { return false; }
			std::this_thread::sleep_for(1ms);
		}
		return true;
	}

	struct FSender
	{
		FSender() : Socket(StandInSockets::Own(FUdpSocketBuilder("TestSender").BoundToAddress(FIPv4Address::InternalLoopback).Build())) {}
		explicit FSender(StandInSockets::FSocketPtr InSocket) : Socket(std::move(InSocket)) {}

		bool Send(const std::string& Bytes, const FIPv4Endpoint& To) const
		{
			int32 Sent = -1;
			// Succeeds only when a socket exists and the whole datagram went out in one send; a
			// partial Sent counts as failure.
			return Socket && StandInSockets::SendTo(*Socket, reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()), Sent, To)
				&& Sent == static_cast<int32>(Bytes.size());
		}
		// Without a socket the endpoint is default-constructed.
		FIPv4Endpoint GetEndpoint() const { return Socket ? StandInSockets::GetLocalEndpoint(*Socket) : FIPv4Endpoint(); }

		StandInSockets::FSocketPtr Socket;
	};

	// Every push the client sees: "S:<subject>" or "F:<subject>:<focal length>", and every
	// subject removed: "R:<subject>".
	class FRecordingClient
	{
	public:
		FRecordingClient()
		{
			Client.AddListener([this](const FLiveLinkPushEvent& Event) {
				const std::string Name = StandInText::ToUtf8(Event.Subject.Key.SubjectName.ToString());
				if (Event.Kind == FLiveLinkPushEvent::EKind::StaticData) { Pushes.push_back("S:" + Name); }
				else
				{
					const auto* Frame = Event.FrameData ? Event.FrameData->Cast<FLiveLinkCameraFrameData>() : nullptr;
					// A frame push whose data is absent or not camera frame data records "?" in
					// place of the focal length, which is truncated to int.
					Pushes.push_back("F:" + Name + ":" + (Frame ? std::to_string(static_cast<int>(Frame->FocalLength)) : "?"));
				}
			});
			Client.AddRemovalListener([this](const FLiveLinkSubjectKey& Key) { Pushes.push_back("R:" + StandInText::ToUtf8(Key.SubjectName.ToString())); });
		}

		std::size_t Frames() const
		{
			std::size_t Count = 0;
			// Only frame pushes count; static-data and removal entries are skipped.
			for (const std::string& Push : Pushes) { Count += Push.starts_with("F:") ? 1 : 0; }
			return Count;
		}

		FHostLiveLinkClient Client;
		std::vector<std::string> Pushes;
	};

	// A source on 127.0.0.1 with a port the system picks.
	inline TSharedPtr<FVIRDA2LiveLinkSource> MakeLoopbackSource(int32 MaxPending = FVIRDA2LiveLinkSource::MaxPendingDatagrams)
	{
		// Port 0 lets the system choose; BoundEndpointOf reads back the port actually bound.
		return MakeShared<FVIRDA2LiveLinkSource>(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0), MaxPending);
	}

	inline FIPv4Endpoint BoundEndpointOf(const FVIRDA2LiveLinkSource& Source)
	{
		// A source without a socket yields a default endpoint.
		return Source.GetSocket() ? StandInSockets::GetLocalEndpoint(*Source.GetSocket()) : FIPv4Endpoint();
	}
}
