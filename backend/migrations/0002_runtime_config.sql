-- The runtime configuration every installed program reads at start-up and watches in realtime:
-- settings and feature flags ("app_config", keyed by "key") and the newest build per platform
-- ("app_releases", keyed by "platform"). Both are public to read and written only by the
-- operators (service role or the dashboard).

create table public.app_config (
  key text primary key,
  value jsonb not null,
  updated_at timestamptz not null default now()
);

comment on table public.app_config is
  'Remote settings of the program. Two keys are not settings: "maintenance" (an object {title, body, '
  'ends_at}) and "announcement" (an object {id, severity, dismissible, title, body, action_url}).';

create table public.app_releases (
  platform text primary key,
  latest_version text,
  latest_build integer,
  min_supported_build integer,  -- builds below it must update
  store_url text,
  release_notes jsonb not null default '{}',
  updated_at timestamptz not null default now()
);

alter table public.app_config enable row level security;
alter table public.app_releases enable row level security;
revoke all on table public.app_config, public.app_releases from anon, authenticated;
grant select on table public.app_config, public.app_releases to anon, authenticated;
create policy public_read on public.app_config for select to anon, authenticated using (true);
create policy public_read on public.app_releases for select to anon, authenticated using (true);

-- A feature flag as the program reads it: only a stored boolean counts, anything else is on.
create function private.config_flag(p_key text)
returns boolean
language sql stable
set search_path = ''
as $$
  select coalesce(
    (select case when jsonb_typeof(c.value) = 'boolean' then (c.value #>> '{}')::boolean end
       from public.app_config c where c.key = p_key),
    true)
$$;

-- {"config": {key: value}, "update": {...}, "maintenance": {...} or null, "announcement": {...} or null}
create function public.get_app_runtime_config(p_platform text default null, p_build integer default null,
                                              p_version text default null)
returns json
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_config json;
  v_release public.app_releases;
  v_status text := 'none';
  v_update json;
  v_maintenance jsonb;
  v_announcement jsonb;
begin
  -- p_version is sent by the program; the verdict goes by build number alone.
  select coalesce(json_object_agg(c.key, c.value order by c.key), '{}'::json) into v_config
    from public.app_config c
   where c.key not in ('maintenance', 'announcement');

  select * into v_release from public.app_releases r where r.platform = p_platform;
  if found then
    if p_build < v_release.min_supported_build then
      v_status := 'required';
    elsif p_build < v_release.latest_build then
      v_status := 'optional';
    end if;
    v_update := json_build_object('status', v_status, 'latest_version', v_release.latest_version,
                                  'latest_build', v_release.latest_build, 'store_url', v_release.store_url,
                                  'release_notes', v_release.release_notes);
  else
    v_update := json_build_object('status', 'none', 'release_notes', '{}'::json);
  end if;

  select c.value into v_maintenance from public.app_config c where c.key = 'maintenance';
  if jsonb_typeof(v_maintenance) is distinct from 'object'
     or private.try_timestamptz(v_maintenance ->> 'ends_at') <= now() then
    v_maintenance := null;
  end if;

  select c.value into v_announcement from public.app_config c where c.key = 'announcement';
  if jsonb_typeof(v_announcement) is distinct from 'object'
     or jsonb_typeof(v_announcement -> 'id') is distinct from 'string'
     or v_announcement ->> 'id' = '' then
    v_announcement := null;
  end if;

  return json_build_object('config', v_config, 'update', v_update,
                           'maintenance', v_maintenance, 'announcement', v_announcement);
end
$$;

call private.expose_function('get_app_runtime_config', 'anon, authenticated');
