-- The tables the program watches in realtime. The platform's realtime service reads the
-- publication below and delivers a change only to subscribers whose row rules let them read the
-- row.

alter publication supabase_realtime
  add table public.app_config, public.app_releases, public.remote_play_commands, public.device_online_events;
